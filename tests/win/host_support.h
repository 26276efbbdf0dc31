// SPDX-License-Identifier: MIT
// What a Windows test needs around the library: a COM apartment on the calling thread, a host
// window that collects the WM_REMOTE_KEY messages posted to it, and the notification windows
// of the calling thread.
#ifndef QUORLIN_TESTS_WIN_HOST_SUPPORT_H
#define QUORLIN_TESTS_WIN_HOST_SUPPORT_H

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include <QuorlinPCIRC.h>

#include "unique_apartment.h"

// A single-threaded apartment that expects CoInitializeEx to answer S_OK.
class ComApartment : public win32::unique_apartment {
 public:
  ComApartment() : unique_apartment(COINIT_APARTMENTTHREADED) { EXPECT_EQ(S_OK, result()) << "CoInitializeEx"; }
};

// A message-only window on the calling thread.
class HostWindow {
 public:
  HostWindow()
      : window_(CreateWindowExA(0, "STATIC", "host", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                nullptr)) {
    EXPECT_NE(nullptr, window_.get()) << "host window";
  }

  HWND Get() const { return window_.get(); }

  // The lParam of every WM_REMOTE_KEY waiting in the queue, removing them; checks wParam is 0.
  std::vector<LPARAM> TakeKeys() {
    std::vector<LPARAM> keys;
    MSG message;
    while (PeekMessageA(&message, window_.get(), WM_REMOTE_KEY, WM_REMOTE_KEY, PM_REMOVE)) {
      EXPECT_EQ(0u, message.wParam);
      keys.push_back(message.lParam);
    }
    return keys;
  }

 private:
  win32::unique_hwnd window_;
};

inline BOOL CALLBACK CollectNotifyWindow(HWND window, LPARAM list) {
  char className[32] = {};
  GetClassNameA(window, className, sizeof(className));
  if (lstrcmpA(className, "KestroveRCWnd") == 0) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  }
  return TRUE;
}

// The library's notification windows that belong to the calling thread.
inline std::vector<HWND> NotifyWindowsOfThread() {
  std::vector<HWND> windows;
  EnumThreadWindows(GetCurrentThreadId(), CollectNotifyWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

#endif
