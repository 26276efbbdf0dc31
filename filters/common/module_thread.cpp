#include "module_thread.h"

#include <new>

namespace {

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
  FreeLibraryAndExitThread(start.module, start.main(start.context));
}

}  // namespace

HRESULT StartModuleThread(LPTHREAD_START_ROUTINE main, void* context) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&kInThisModule),
                          &module)) {
    return HRESULT_FROM_WIN32(GetLastError());
  }
  ThreadStart* start = new (std::nothrow) ThreadStart{main, context, module};
  if (start == nullptr) {
    FreeLibrary(module);
    return E_OUTOFMEMORY;
  }
  const HANDLE thread = CreateThread(nullptr, 0, &ThreadMain, start, 0, nullptr);
  if (thread == nullptr) {
    const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
    delete start;
    FreeLibrary(module);
    return hr;
  }
  CloseHandle(thread);
  return S_OK;
}
