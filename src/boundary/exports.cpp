#include <QuorlinPCIRC.h>

#include <vfwmsgs.h>

#include "backend.h"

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

}  // namespace

HRESULT WINAPI InitRemoteControl(HWND hostWindow, DWORD /*reserved*/) {
  if (g_backend == nullptr) return E_POINTER;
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
  return g_backend->Close();
}
