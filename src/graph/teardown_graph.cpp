// SPDX-License-Identifier: MIT
#include "capture_graph.h"

HRESULT CaptureGraph::TeardownGraph() {
  // From here on a late notification finds no receiver to re-arm and no buffer to read.
  window_.ForgetReceiver();
  if (!graph_) return S_OK;

  notify_.Reset();
  // The graph is not stopped first. Either filter may be null after a failed build; the results
  // are of no use.
  graph_->RemoveFilter(receiver_.Get());
  graph_->RemoveFilter(dump_.Get());
  receiver_.Reset();
  dump_.Reset();
  graph_.Reset();
  return S_OK;
}

namespace {

// A new thread runs the object's own Release: the first slot after QueryInterface and AddRef of
// every COM interface, whose __stdcall signature with the object as its one argument is that of
// a thread's start routine. Without a thread the reference is left to the process.
template <typename Interface>
void ReleaseOnAThreadOfItsOwn(Microsoft::WRL::ComPtr<Interface>& reference) {
  IUnknown* const object = reference.Detach();
  if (object == nullptr) return;
  void* const* const table = *reinterpret_cast<void* const* const*>(object);
  const auto release = reinterpret_cast<LPTHREAD_START_ROUTINE>(table[2]);
  const HANDLE thread = CreateThread(nullptr, 0, release, object, 0, nullptr);
  if (thread != nullptr) CloseHandle(thread);
}

}  // namespace

void CaptureGraph::AbandonGraph(Abandon how) {
  window_.ForgetReceiver();
  if (how == Abandon::kLeaveToTheProcess) {
    notify_.Detach();
    receiver_.Detach();
    dump_.Detach();
    graph_.Detach();
    return;
  }
  ReleaseOnAThreadOfItsOwn(notify_);
  ReleaseOnAThreadOfItsOwn(receiver_);
  ReleaseOnAThreadOfItsOwn(dump_);
  ReleaseOnAThreadOfItsOwn(graph_);
}
