// SPDX-License-Identifier: MIT
#include "library_window.h"

#include <wrl/client.h>

#include <cstring>

#include "filter_contracts.h"

using Microsoft::WRL::ComPtr;

namespace {

// Finds windows of the current thread by class name: EnumThreadWindows hands each window to a
// callback along with a pointer to the caller's result. One callback stores the first match and
// returns FALSE to end the walk; the other appends each match and returns TRUE to go on. The dump
// filter's message number is asked of a COM object that lives for that one call.
BOOL CALLBACK FindLibraryWindow(HWND window, LPARAM found) {
  char name[64];
  if (GetClassNameA(window, name, sizeof(name)) && std::strcmp(name, kLibraryWindowClass) == 0) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK CollectLibraryWindow(HWND window, LPARAM list) {
  char name[64];
  if (GetClassNameA(window, name, sizeof(name)) && std::strcmp(name, kLibraryWindowClass) == 0) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  }
  return TRUE;
}

}  // namespace

std::vector<HWND> LibraryWindowsOfThread() {
  std::vector<HWND> windows;
  EnumThreadWindows(GetCurrentThreadId(), &CollectLibraryWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

HWND LibraryWindow() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), &FindLibraryWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

UINT DumpFilterMessage(HWND anyWindow) {
  ComPtr<IDumpNotify> notify;
  if (FAILED(CoCreateInstance(kDumpFilterClsid, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&notify)))) {
    return 0;
  }
  const HRESULT result = notify->SetNotifyWindow(anyWindow);
  // A success value is itself the message number; a failure code becomes 0.
  return SUCCEEDED(result) ? static_cast<UINT>(result) : 0;
}
