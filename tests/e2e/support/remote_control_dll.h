// SPDX-License-Identifier: MIT
// RemoteControlDll: QuorlinPCIRC.dll loaded from the test program's folder, as a host that
// uses LoadLibrary and GetProcAddress loads it.
//
// Ownership: owns the module. The destructor calls UnInitRemoteControl when InitRemoteControl
// was called and not yet undone, then frees the module, so a failed assertion leaves no
// running graph behind. Thread affinity: the thread that calls Init.
#ifndef QUORLIN_TESTS_E2E_REMOTE_CONTROL_DLL_H
#define QUORLIN_TESTS_E2E_REMOTE_CONTROL_DLL_H

#include <windows.h>

#include <QuorlinPCIRC.h>

#include <string>

#include "unique_any.h"

class RemoteControlDll {
 public:
  RemoteControlDll();  // loads; check Loaded()
  ~RemoteControlDll();
  RemoteControlDll(const RemoteControlDll&) = delete;
  RemoteControlDll& operator=(const RemoteControlDll&) = delete;

  bool Loaded() const { return init_ != nullptr && uninit_ != nullptr; }
  HMODULE Module() const { return module_.get(); }
  HRESULT Init(HWND hostWindow, DWORD reserved = 0);
  HRESULT UnInit();
  // UnInit if needed, then FreeLibrary; Loaded() is false afterwards.
  void Unload();
  // FreeLibrary whatever runs, as a host that forgets UnInitRemoteControl does.
  void UnloadWithoutStop();

 private:
  win32::unique_hmodule module_;
  PFN_InitRemoteControl init_ = nullptr;
  PFN_UnInitRemoteControl uninit_ = nullptr;
  bool started_ = false;
};

// The folder of the running program, with a trailing backslash.
std::wstring ProgramFolder();

#endif
