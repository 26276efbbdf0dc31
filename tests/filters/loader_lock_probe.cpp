// SPDX-License-Identifier: MIT
// loader_lock_probe.dll: runs one action of its host's from DllMain as it is unloaded, so that the
// action runs with the loader lock held, as when a host frees a DLL that still holds filters.
#include <windows.h>

using ProbeAction = void (*)(void* context);

namespace {

ProbeAction g_action = nullptr;
void* g_context = nullptr;

}  // namespace

// The action for the next unload by FreeLibrary; the host's code stays loaded meanwhile.
extern "C" __declspec(dllexport) void RunAtUnload(ProbeAction action, void* context) {
  g_action = action;
  g_context = context;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void* reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr && g_action != nullptr) g_action(g_context);
  return TRUE;
}
