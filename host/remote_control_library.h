// SPDX-License-Identifier: MIT
// RemoteControlLibrary: QuorlinPCIRC.dll loaded at run time, as a host without an import
// library uses it.
//
// Ownership: owns the module, which the destructor frees after UnInitRemoteControl if
// InitRemoteControl was called, since the library's hidden window outlives an unload otherwise.
//
// Thread affinity: Init and UnInit run on the thread that pumps the host window's messages and
// has COM initialised; the destructor on that same thread.
#ifndef QUORLIN_HOST_REMOTE_CONTROL_LIBRARY_H
#define QUORLIN_HOST_REMOTE_CONTROL_LIBRARY_H

#include <windows.h>

#include <QuorlinPCIRC.h>

#include <string>

class RemoteControlLibrary {
 public:
  RemoteControlLibrary() = default;
  ~RemoteControlLibrary();
  RemoteControlLibrary(const RemoteControlLibrary&) = delete;
  RemoteControlLibrary& operator=(const RemoteControlLibrary&) = delete;

  // Loads the library from path, made a full path, and finds both exports. On failure, *error
  // (UTF-8) says why.
  bool Load(const std::wstring& path, std::string* error);
  HRESULT Init(HWND hostWindow);
  HRESULT UnInit();

 private:
  HMODULE module_ = nullptr;
  PFN_InitRemoteControl init_ = nullptr;
  PFN_UnInitRemoteControl uninit_ = nullptr;
  bool started_ = false;
};

// QuorlinPCIRC.dll in the folder of the running program; empty, with *error, when that folder
// cannot be found.
std::wstring DefaultRemoteControlLibraryPath(std::string* error);

// The system's text for a Win32 error (UTF-8), without its line break; empty if it has none.
// insert takes the place of the text's inserts ("Bad EXE format for %1"); without it, "it" does.
std::string SystemErrorText(DWORD error, const std::wstring& insert = {});

#endif
