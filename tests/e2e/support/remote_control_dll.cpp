// SPDX-License-Identifier: MIT
#include "remote_control_dll.h"

namespace {

// Loads the library by full path from the program's folder and forwards calls to its two exports.
// Init sets started_ and UnInit clears it, which tells Unload whether a stop is due before the
// module goes. Unloading also clears both pointers, so later calls return E_UNEXPECTED.
template <typename Function>
Function FindExport(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A length of MAX_PATH means a cut path and gives an empty folder.
  std::wstring folder(path, length < MAX_PATH ? length : 0);
  // Keeps the last backslash: C:\t\a.exe becomes C:\t\. Without one, npos + 1 is 0 and the result
  // is empty.
  folder.resize(folder.find_last_of(L'\\') + 1);
  return folder;
}

RemoteControlDll::RemoteControlDll() {
  module_.reset(LoadLibraryW((ProgramFolder() + L"QuorlinPCIRC.dll").c_str()));
  if (!module_) return;
  init_ = FindExport<PFN_InitRemoteControl>(module_.get(), "InitRemoteControl");
  uninit_ = FindExport<PFN_UnInitRemoteControl>(module_.get(), "UnInitRemoteControl");
}

RemoteControlDll::~RemoteControlDll() { Unload(); }

HRESULT RemoteControlDll::Init(HWND hostWindow, DWORD reserved) {
  if (!Loaded()) return E_UNEXPECTED;
  // Set before the call and whatever its result, so a failed start is also followed by UnInit.
  started_ = true;
  return init_(hostWindow, reserved);
}

HRESULT RemoteControlDll::UnInit() {
  if (!Loaded()) return E_UNEXPECTED;
  started_ = false;
  return uninit_();
}

void RemoteControlDll::Unload() {
  if (started_) UnInit();
  UnloadWithoutStop();
}

void RemoteControlDll::UnloadWithoutStop() {
  started_ = false;
  module_.reset();
  init_ = nullptr;
  uninit_ = nullptr;
}
