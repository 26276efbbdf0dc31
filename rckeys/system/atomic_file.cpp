// SPDX-License-Identifier: MIT
#include "atomic_file.h"

#include <windows.h>

#include <cwchar>

#include "paths.h"
#include "remote_control_library.h"
#include "unique_any.h"

namespace {

// Writes the bytes to a temporary file beside the target, flushes them and then renames that file
// over the target, which keeps its old content until the rename. After a failed write, flush or
// rename the temporary file is deleted, and the message is built from the last Windows error.
// Fails makes a chosen step fail with an error code set, so a forced failure takes the same path
// as a real one.
bool Fails(const WriteStep* failAt, WriteStep step) {
  if (failAt == nullptr || *failAt != step) return false;
  SetLastError(ERROR_WRITE_FAULT);
  return true;
}

}  // namespace

bool ReplaceFileAtomically(const std::wstring& fullPath, std::string_view bytes, std::string* error,
                           const WriteStep* failAt) {
  // Beside the file, so that the rename never crosses volumes; unique to this process and moment.
  wchar_t suffix[48];
  std::swprintf(suffix, sizeof(suffix) / sizeof(suffix[0]), L".%lx-%llx.tmp",
                static_cast<unsigned long>(GetCurrentProcessId()),
                static_cast<unsigned long long>(GetTickCount64()));
  const std::wstring temporary = fullPath + suffix;
  const std::string name = PathText(fullPath);
  auto fail = [&](const char* what) {
    *error = "cannot write " + name + ": " + what + ": " + SystemErrorText(GetLastError());
    return false;
  };
  {
    // The block closes the file before the rename: it is opened without sharing, and an open
    // handle would block the move.
    win32::unique_hfile file;
    if (!Fails(failAt, WriteStep::kCreateTemporary)) {
      file.reset(CreateFileW(FileApiPath(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    if (!file) return fail("cannot make its temporary file");
    DWORD written = 0;
    bool wrote = !Fails(failAt, WriteStep::kWrite) &&
                 WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                 written == bytes.size();
    bool flushed = wrote && !Fails(failAt, WriteStep::kFlush) && FlushFileBuffers(file.get());
    if (!flushed) {
      // Closing and deleting may change the last error, so the code is kept and set again for fail
      // to read. The handle is closed first, or the delete would be refused.
      DWORD code = GetLastError();
      file.reset();
      DeleteFileW(FileApiPath(temporary).c_str());
      SetLastError(code);
      return fail(wrote ? "cannot flush it" : "cannot write its temporary file");
    }
  }
  if (Fails(failAt, WriteStep::kReplace) ||
      !MoveFileExW(FileApiPath(temporary).c_str(), FileApiPath(fullPath).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD code = GetLastError();
    DeleteFileW(FileApiPath(temporary).c_str());
    SetLastError(code);
    return fail("cannot replace it");
  }
  return true;
}
