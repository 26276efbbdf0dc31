// SPDX-License-Identifier: MIT
// A file a user wrote, replaced whole or not at all: the new bytes go to a temporary file in the
// same folder, are flushed to the disk, and take the file's name in one rename. A crash at any
// point leaves the old file or the new one, never a mix or an empty file.
#ifndef QUORLIN_RCKEYS_SYSTEM_ATOMIC_FILE_H
#define QUORLIN_RCKEYS_SYSTEM_ATOMIC_FILE_H

#include <windows.h>

#include <string>
#include <string_view>

// The steps, in order; a test makes one of them fail as a crash there would stop it.
enum class WriteStep { kCreateTemporary, kWrite, kFlush, kReplace };

// The file functions a replacement calls, taking what the system's functions of the same names
// take; the system's own unless a test passes others. Paths come in the form FileApiPath gives.
class FileOperations {
 public:
  virtual HANDLE CreateFileW(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                             DWORD attributes) = 0;
  virtual BOOL WriteFile(HANDLE file, const void* bytes, DWORD size, DWORD* written) = 0;
  virtual BOOL FlushFileBuffers(HANDLE file) = 0;
  virtual BOOL CloseHandle(HANDLE file) = 0;
  virtual BOOL MoveFileExW(const wchar_t* from, const wchar_t* to, DWORD flags) = 0;
  virtual BOOL DeleteFileW(const wchar_t* path) = 0;

 protected:
  ~FileOperations() = default;
};

FileOperations& SystemFileOperations();

// fullPath (wide, full); on failure the old file is as it was, the temporary file is gone, and
// *error says why. failAt, for tests, fails that step as the system would.
bool ReplaceFileAtomically(const std::wstring& fullPath, std::string_view bytes, std::string* error,
                           const WriteStep* failAt = nullptr);
// The same through files.
bool ReplaceFileAtomically(const std::wstring& fullPath, std::string_view bytes, std::string* error,
                           FileOperations& files);

#endif
