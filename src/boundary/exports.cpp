// SPDX-License-Identifier: MIT
#include <QuorlinPCIRC.h>

#include <vfwmsgs.h>

#include "backend.h"
#include "loader_state.h"

namespace {

// Set while an export runs. A call made meanwhile, from a message dispatched inside it (a graph
// that pumps while it stops, a hook of the host) or from a thread the host did not serialise,
// changes nothing and is refused.
LONG g_exportRunning = 0;

class ExportCall {
 public:
  ExportCall() : entered_(InterlockedCompareExchange(&g_exportRunning, 1, 0) == 0) {}
  ~ExportCall() {
    if (entered_) InterlockedExchange(&g_exportRunning, 0);
  }
  ExportCall(const ExportCall&) = delete;
  ExportCall& operator=(const ExportCall&) = delete;

  bool Entered() const { return entered_; }

 private:
  bool entered_;
};

// Refused at once, from a DllMain or while the process ends: building a graph waits for threads
// that need the loader lock.
const HRESULT kCalledFromLoader = HRESULT_FROM_WIN32(ERROR_POSSIBLE_DEADLOCK);

}  // namespace

HRESULT WINAPI InitRemoteControl(HWND hostWindow, DWORD /*reserved*/) {
  if (g_backend == nullptr) return E_POINTER;
  if (IsProcessEnding() || IsLoaderLockHeldByThisThread()) return kCalledFromLoader;
  const ExportCall call;
  if (!call.Entered()) return VFW_E_WRONG_STATE;
  g_backend->SetHostWindow(hostWindow);
  g_backend->GetNotifyWindow().SetHostWindow(hostWindow);
  return g_backend->Open();
}

HRESULT WINAPI UnInitRemoteControl() {
  if (g_backend == nullptr) return E_POINTER;
  const ExportCall call;
  if (!call.Entered()) return VFW_E_WRONG_STATE;
  // While the process ends, nothing is touched: the graph's modules may be gone, and the process
  // takes the graph and the window with it. From a DllMain nothing may wait: the graph is
  // abandoned as an unload while started abandons it.
  if (IsProcessEnding()) {
    g_backend->AbandonGraph(PciRemoteControl::Abandon::kLeaveToTheProcess);
    return S_OK;
  }
  if (IsLoaderLockHeldByThisThread()) {
    g_backend->AbandonGraph(PciRemoteControl::Abandon::kReleaseLater);
    g_backend->GetNotifyWindow().DestroyNotifyWindow();
    return S_OK;
  }
  return g_backend->Close();
}
