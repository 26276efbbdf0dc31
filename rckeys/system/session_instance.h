// SPDX-License-Identifier: MIT
// The one rckeys that sends keys in this user's session, and how the others reach it. The
// instance claims a named record in the session's namespace (Local\, with the user's SID in the
// name) and publishes its window and process there; a second start, rckeys --exit, --dry-run
// and --learn find it through the record. The claim goes with the process, however it ends.
//
// Ownership: InstanceClaim owns the record's mapping and its view. Thread affinity: any.
#ifndef QUORLIN_RCKEYS_SYSTEM_SESSION_INSTANCE_H
#define QUORLIN_RCKEYS_SYSTEM_SESSION_INSTANCE_H

#include <windows.h>

#include <optional>
#include <string>

#include "unique_any.h"

class InstanceClaim {
 public:
  // Claims the session's instance for this process. Held() is false when another process holds
  // it, or when the record cannot be made (with the reason in Error()).
  InstanceClaim();
  ~InstanceClaim();
  InstanceClaim(const InstanceClaim&) = delete;
  InstanceClaim& operator=(const InstanceClaim&) = delete;

  bool Held() const { return view_ != nullptr; }
  const std::string& Error() const { return error_; }
  // Makes window, of this process, the one the others send their requests to.
  void Publish(HWND window);

 private:
  win32::unique_handle mapping_;
  void* view_ = nullptr;
  std::string error_;
};

struct RunningInstance {
  DWORD processId = 0;
  HWND window = nullptr;  // null until the instance has published it
};

// The instance of this user's session, if one runs.
std::optional<RunningInstance> FindRunningInstance();

// Whether path names this program's own file (the same copy of rckeys.exe), compared as
// Windows compares file names.
bool IsThisProgramFile(const std::wstring& path);
// The file of a process's program, of either architecture; empty when it cannot be read.
std::wstring ProcessProgramFile(HANDLE process);

#endif
