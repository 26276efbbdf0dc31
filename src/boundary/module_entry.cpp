// SPDX-License-Identifier: MIT
#include "module_entry.h"

#include <new>

#include "backend.h"

HINSTANCE g_module = nullptr;
PciRemoteControl* g_backend = nullptr;

namespace {

// How long an unload waits for a window's owner to leave the window procedure: its re-arm pause
// and the property requests around it.
constexpr DWORD kProcedureExitMs = 2000;

// FreeLibrary: no key, request, window, class procedure or graph of the library outlives it.
void Unload() {
  // No request and no key of the run from here on, on any thread.
  if (g_backend != nullptr) g_backend->GetNotifyWindow().ForgetReceiver();
  NotifyWindow::RetireWindows();
  // Waiting here, under the loader lock, is safe: a thread inside the procedure is in the pause
  // (Sleep) or in a property request, and leaves without another request, through
  // DefWindowProcA; nothing on that way takes the loader lock. The bound covers a driver that
  // does not answer.
  const BOOL procedureLeft = NotifyWindow::AwaitProcedureExit(kProcedureExitMs);
  if (g_backend != nullptr) {
    g_backend->AbandonGraph(PciRemoteControl::Abandon::kReleaseLater);
    // A thread still inside reads the back-end: its memory is left to the process.
    if (procedureLeft) delete g_backend;
    g_backend = nullptr;
  }
  NotifyWindow::UnregisterWindowClass();
}

}  // namespace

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
      Unload();
      break;
    default:
      break;
  }
  return TRUE;
}
