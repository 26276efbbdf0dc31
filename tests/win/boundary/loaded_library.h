// SPDX-License-Identifier: MIT
// QuorlinPCIRC.dll loaded from beside the test program, as a host loads it.
#ifndef QUORLIN_TESTS_BOUNDARY_LOADED_LIBRARY_H
#define QUORLIN_TESTS_BOUNDARY_LOADED_LIBRARY_H

#include <windows.h>

#include <gtest/gtest.h>

#include <QuorlinPCIRC.h>

#include "unique_any.h"

// Loads the DLL and resolves both exports by name in the constructor, then forwards Init and
// UnInit to them. Check Loaded() before either call, because a failed load or lookup leaves a null
// function pointer. Unloading, by Free or the destructor, does not call UnInit first, so a stop is
// up to the test.
class LoadedLibrary {
 public:
  LoadedLibrary() : module_(LoadLibraryA("QuorlinPCIRC.dll")) {
    EXPECT_NE(nullptr, module_.get()) << "LoadLibrary: error " << GetLastError();
    if (!module_) return;
    init_ = reinterpret_cast<PFN_InitRemoteControl>(
        reinterpret_cast<void*>(GetProcAddress(module_.get(), "InitRemoteControl")));
    uninit_ = reinterpret_cast<PFN_UnInitRemoteControl>(
        reinterpret_cast<void*>(GetProcAddress(module_.get(), "UnInitRemoteControl")));
    EXPECT_NE(nullptr, init_);
    EXPECT_NE(nullptr, uninit_);
  }
  ~LoadedLibrary() { Free(); }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  HMODULE Module() const { return module_.get(); }
  bool Loaded() const { return init_ != nullptr && uninit_ != nullptr; }
  HRESULT Init(HWND host, DWORD reserved = 0) const { return init_(host, reserved); }
  HRESULT UnInit() const { return uninit_(); }
  void Free() {
    if (module_) {
      // release() gives up the handle before FreeLibrary runs, so module_ cannot free it a second
      // time and another Free does nothing.
      EXPECT_TRUE(FreeLibrary(module_.release()));
    }
    init_ = nullptr;
    uninit_ = nullptr;
  }

 private:
  win32::unique_hmodule module_;
  PFN_InitRemoteControl init_ = nullptr;
  PFN_UnInitRemoteControl uninit_ = nullptr;
};

#endif
