#include "boundary/backend.h"
#include "capture_graph.h"

HRESULT PciRemoteControl::TeardownGraph() {
  // From here on a late notification finds no receiver to re-arm and no buffer to read.
  notifyWindow_.ForgetReceiver();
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

void PciRemoteControl::AbandonGraph() {
  notifyWindow_.ForgetReceiver();
  notify_.Detach();
  receiver_.Detach();
  dump_.Detach();
  graph_.Detach();
}
