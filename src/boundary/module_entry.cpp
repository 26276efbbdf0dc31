// SPDX-License-Identifier: MIT
#include "module_entry.h"

#include <new>

#include "backend.h"

HINSTANCE g_module = nullptr;
PciRemoteControl* g_backend = nullptr;

namespace {

// How long an unload waits for the threads inside the window procedure's handler: a window's
// owner in its re-arm pause and the property requests around it.
constexpr DWORD kProcedureExitMs = 2000;

// Keeps this module's image mapped for the life of the process, whatever FreeLibrary does next.
void PinThisModule() {
  HMODULE pinned = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                     reinterpret_cast<LPCWSTR>(&PinThisModule), &pinned);
}

// FreeLibrary: no key, request of the ended run's, window, class procedure or graph of the
// library outlives it; nor is code unmapped that a thread still runs.
void Unload() {
  // No key of the run from here on, on any thread; a re-arm in progress still completes.
  if (g_backend != nullptr) g_backend->GetNotifyWindow().ForgetReceiver();
  NotifyWindow::RetireWindows();
  NotifyWindow::DetachProcedure();
  // Waiting here holds the loader lock. A thread still inside the handler is in the re-arm pause
  // (Sleep), in a property request or in the last Release of its re-arm's reference, which run
  // the driver's code and may wait for the loader lock, or in a hook of the host's that the
  // handler's DestroyWindow runs; the calling thread itself may be the one inside. So the wait is bounded, and when it ends with a thread still inside,
  // the image stays mapped for the life of the process: that thread returns into code that is
  // still there.
  const BOOL procedureLeft = NotifyWindow::AwaitProcedureExit(kProcedureExitMs);
  if (!procedureLeft) PinThisModule();
  NotifyWindow::ReleaseProcedure();
  if (g_backend != nullptr) {
    g_backend->AbandonGraph(PciRemoteControl::Abandon::kReleaseLater);
    // A thread still inside reads the back-end: its memory is then left to the process.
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
