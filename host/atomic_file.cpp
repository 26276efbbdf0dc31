// SPDX-License-Identifier: MIT
#include "atomic_file.h"

#include <cwchar>

#include "paths.h"
#include "remote_control_library.h"

namespace {

// Replaces a file by writing a temporary one beside it, flushing that and renaming it over the old
// name. Each file operation goes through a FileOperations: SystemFiles forwards to Windows, and
// FailingStep wraps another one and makes a single chosen step fail. The error travels in the
// thread's last-error value, from the failed call to the message, so the cleanup in between has to
// preserve it.
class SystemFiles final : public FileOperations {
 public:
  HANDLE CreateFileW(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                     DWORD attributes) override {
    return ::CreateFileW(path, access, share, nullptr, disposition, attributes, nullptr);
  }
  BOOL WriteFile(HANDLE file, const void* bytes, DWORD size, DWORD* written) override {
    return ::WriteFile(file, bytes, size, written, nullptr);
  }
  BOOL FlushFileBuffers(HANDLE file) override { return ::FlushFileBuffers(file); }
  BOOL CloseHandle(HANDLE file) override { return ::CloseHandle(file); }
  BOOL MoveFileExW(const wchar_t* from, const wchar_t* to, DWORD flags) override {
    return ::MoveFileExW(from, to, flags);
  }
  BOOL DeleteFileW(const wchar_t* path) override { return ::DeleteFileW(path); }
};

// The system's functions, with one step failing as the system fails it.
class FailingStep final : public FileOperations {
 public:
  FailingStep(FileOperations& files, WriteStep step) : files_(files), step_(step) {}

  HANDLE CreateFileW(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                     DWORD attributes) override {
    // A step chosen to fail never reaches the wrapped functions, so here no temporary file comes
    // into being.
    if (Fails(WriteStep::kCreateTemporary)) return INVALID_HANDLE_VALUE;
    return files_.CreateFileW(path, access, share, disposition, attributes);
  }
  BOOL WriteFile(HANDLE file, const void* bytes, DWORD size, DWORD* written) override {
    return !Fails(WriteStep::kWrite) && files_.WriteFile(file, bytes, size, written);
  }
  BOOL FlushFileBuffers(HANDLE file) override {
    return !Fails(WriteStep::kFlush) && files_.FlushFileBuffers(file);
  }
  // Closing and deleting are no WriteStep and always go through, so the cleanup after a simulated
  // failure is real.
  BOOL CloseHandle(HANDLE file) override { return files_.CloseHandle(file); }
  BOOL MoveFileExW(const wchar_t* from, const wchar_t* to, DWORD flags) override {
    return !Fails(WriteStep::kReplace) && files_.MoveFileExW(from, to, flags);
  }
  BOOL DeleteFileW(const wchar_t* path) override { return files_.DeleteFileW(path); }

 private:
  bool Fails(WriteStep step) const {
    if (step != step_) return false;
    // The caller builds its message from GetLastError, so a simulated failure must set a code as a
    // real one does.
    SetLastError(ERROR_WRITE_FAULT);
    return true;
  }

  // Borrowed, not owned: it must outlive this object.
  FileOperations& files_;
  WriteStep step_;
};

// Deletes the temporary file and keeps the error that made it go.
void Discard(FileOperations& files, const std::wstring& temporary) {
  // DeleteFileW may overwrite the last error, which the caller's message still needs.
  const DWORD code = GetLastError();
  files.DeleteFileW(FileApiPath(temporary).c_str());
  SetLastError(code);
}

}  // namespace

FileOperations& SystemFileOperations() {
  // Has no state of its own, so all callers can share the one instance, made at the first call.
  static SystemFiles files;
  return files;
}

bool ReplaceFileAtomically(const std::wstring& fullPath, std::string_view bytes, std::string* error,
                           const WriteStep* failAt) {
  if (failAt == nullptr) return ReplaceFileAtomically(fullPath, bytes, error, SystemFileOperations());
  FailingStep files(SystemFileOperations(), *failAt);
  return ReplaceFileAtomically(fullPath, bytes, error, files);
}

bool ReplaceFileAtomically(const std::wstring& fullPath, std::string_view bytes, std::string* error,
                           FileOperations& files) {
  // Beside the file, so that the rename never crosses volumes; unique to this process and moment.
  wchar_t suffix[48];
  // Process 0x1a2c at tick 0x5f3e10 gives ".1a2c-5f3e10.tmp". The longest suffix has 30
  // characters: 8 and 16 hex digits and 6 fixed ones.
  std::swprintf(suffix, sizeof(suffix) / sizeof(suffix[0]), L".%lx-%llx.tmp",
                static_cast<unsigned long>(GetCurrentProcessId()),
                static_cast<unsigned long long>(GetTickCount64()));
  const std::wstring temporary = fullPath + suffix;
  const std::string name = PathText(fullPath);
  // Reads the last error when called, so nothing that may change it can come between the failed
  // step and this call, unless it restores the code.
  auto fail = [&](const char* what) {
    *error = "cannot write " + name + ": " + what + ": " + SystemErrorText(GetLastError());
    return false;
  };
  // CREATE_NEW fails if the name is already taken, so no existing file is overwritten or, later,
  // deleted as if it were ours.
  const HANDLE file = files.CreateFileW(FileApiPath(temporary).c_str(), GENERIC_WRITE, 0, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL);
  if (file == INVALID_HANDLE_VALUE) return fail("cannot make its temporary file");
  DWORD written = 0;
  // The count is compared with the full size, so a partial write is a failure, and so is a size
  // that the cast to DWORD cut short.
  const bool wrote = files.WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written) &&
                     written == bytes.size();
  // On the disk before it takes the name: a crash after the rename must find the new bytes.
  const bool flushed = wrote && files.FlushFileBuffers(file);
  // CloseHandle may change the last error, so the code of a failed write or flush is carried
  // across it. The handle is closed on both paths before the file is deleted or renamed: it was
  // opened without sharing, which would block either.
  const DWORD code = GetLastError();
  files.CloseHandle(file);
  SetLastError(code);
  if (!flushed) {
    Discard(files, temporary);
    return fail(wrote ? "cannot flush it" : "cannot write its temporary file");
  }
  if (!files.MoveFileExW(FileApiPath(temporary).c_str(), FileApiPath(fullPath).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Discard(files, temporary);
    return fail("cannot replace it");
  }
  return true;
}
