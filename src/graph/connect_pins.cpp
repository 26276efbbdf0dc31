// SPDX-License-Identifier: MIT
#include "capture_graph.h"

using Microsoft::WRL::ComPtr;

namespace {

// A pin's information, owning the filter reference that QueryPinInfo adds.
class OwnedPinInfo {
 public:
  OwnedPinInfo() = default;
  ~OwnedPinInfo() {
    if (info_.pFilter != nullptr) info_.pFilter->Release();
  }
  OwnedPinInfo(const OwnedPinInfo&) = delete;
  OwnedPinInfo& operator=(const OwnedPinInfo&) = delete;

  HRESULT Query(IPin* pin) { return pin->QueryPinInfo(&info_); }
  PIN_DIRECTION Direction() const { return info_.dir; }

 private:
  PIN_INFO info_ = {};
};

// Pins yielded one at a time until Next stops answering S_OK.
bool NextPin(IEnumPins* pins, ComPtr<IPin>& pin) {
  return pins->Next(1, &pin, nullptr) == S_OK;
}

// Tries the free input pins of `to` in order. S_OK when one connected, S_FALSE when none did, or
// the failure of EnumPins.
HRESULT ConnectToFreeInput(IGraphBuilder* graph, IPin* output, IBaseFilter* to) {
  ComPtr<IEnumPins> inputs;
  HRESULT hr = to->EnumPins(&inputs);
  if (FAILED(hr)) return hr;

  ComPtr<IPin> input;
  while (NextPin(inputs.Get(), input)) {
    OwnedPinInfo info;
    if (FAILED(info.Query(input.Get()))) continue;
    // A pin that is not connected answers VFW_E_NOT_CONNECTED; other errors disqualify it.
    ComPtr<IPin> peer;
    hr = input->ConnectedTo(&peer);
    if (FAILED(hr) && hr != VFW_E_NOT_CONNECTED) continue;
    if (info.Direction() != PINDIR_INPUT || peer) continue;
    // The graph manager may put intermediate filters between the two.
    if (SUCCEEDED(graph->Connect(output, input.Get()))) return S_OK;
  }
  return S_FALSE;
}

}  // namespace

HRESULT CaptureGraph::ConnectPins(IBaseFilter* from, IBaseFilter* to) {
  ComPtr<IEnumPins> outputs;
  HRESULT hr = from->EnumPins(&outputs);
  if (FAILED(hr)) return hr;

  ComPtr<IPin> output;
  while (NextPin(outputs.Get(), output)) {
    OwnedPinInfo info;
    hr = info.Query(output.Get());
    if (FAILED(hr)) return hr;
    // Only the pointer tells whether the pin is connected.
    ComPtr<IPin> peer;
    output->ConnectedTo(&peer);
    if (info.Direction() != PINDIR_OUTPUT || peer) continue;

    hr = ConnectToFreeInput(graph_.Get(), output.Get(), to);
    if (hr == S_OK || FAILED(hr)) return hr;
  }
  return E_FAIL;
}
