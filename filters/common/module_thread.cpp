// SPDX-License-Identifier: MIT
#include "module_thread.h"

#include <new>

#include "unique_any.h"

namespace {

// Starts a thread that owns a reference on this DLL. StartModuleThread takes the reference and
// passes it with main and its context in a heap-allocated ThreadStart, which ThreadMain copies and
// deletes before running main. Until CreateThread succeeds, the starter owns both and gives them
// back on failure.
struct ThreadStart {
  LPTHREAD_START_ROUTINE main;
  void* context;
  HMODULE module;  // referenced
};

// An address inside this DLL, to find the DLL by.
const char kInThisModule = 0;

DWORD WINAPI ThreadMain(void* parameter) {
  const ThreadStart start = *static_cast<ThreadStart*>(parameter);
  delete static_cast<ThreadStart*>(parameter);
  // main runs first, as an argument; the call then drops the reference and ends the thread without
  // returning here.
  FreeLibraryAndExitThread(start.module, start.main(start.context));
}

}  // namespace

HRESULT StartModuleThread(LPTHREAD_START_ROUTINE main, void* context) {
  win32::unique_hmodule module;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&kInThisModule),
                          module.put())) {
    return HRESULT_FROM_WIN32(GetLastError());
  }
  ThreadStart* start = new (std::nothrow) ThreadStart{main, context, module.get()};
  if (start == nullptr) return E_OUTOFMEMORY;
  const win32::unique_handle thread(CreateThread(nullptr, 0, &ThreadMain, start, 0, nullptr));
  if (!thread) {
    // Read before the delete, which could change the last error.
    const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
    delete start;
    return hr;
  }
  // The thread's reference from now on.
  module.release();
  return S_OK;
}
