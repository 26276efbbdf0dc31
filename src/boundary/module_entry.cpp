#include "module_entry.h"

#include <new>

#include "backend.h"

HINSTANCE g_module = nullptr;
PciRemoteControl* g_backend = nullptr;

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      g_module = module;
      // Without a back-end the library still loads; both exports then answer E_POINTER.
      g_backend = new (std::nothrow) PciRemoteControl();
      break;
    case DLL_PROCESS_DETACH:
      // The process is ending: the graph's modules may already be unloaded, and the system
      // reclaims everything anyway. Only FreeLibrary destroys the back-end.
      if (reserved != nullptr) break;
      // A host that unloads without UnInitRemoteControl: no graph is released under the loader
      // lock, and no window keeps a procedure that goes with this module.
      if (g_backend != nullptr) g_backend->AbandonGraph();
      delete g_backend;
      g_backend = nullptr;
      NotifyWindow::RetireWindows();
      break;
    default:
      break;
  }
  return TRUE;
}
