// SPDX-License-Identifier: MIT
#include "capture_graph.h"

using Microsoft::WRL::ComPtr;

HRESULT CaptureGraph::BuildGraph() {
  if (graph_) TeardownGraph();

  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, kGraphClassContext, IID_PPV_ARGS(&graph_));
  if (FAILED(hr)) return hr;

  hr = FindReceiverDevice(kReceiverDeviceCategory, &receiver_);
  if (FAILED(hr)) return hr;

  // Borrowed by the NotifyWindow: receiver_ and the graph keep the filter alive after this local
  // reference goes. Only the pointer decides, not the result.
  ComPtr<IKsPropertySet> propertySet;
  receiver_.As(&propertySet);
  if (!propertySet) return E_FAIL;
  window_.SetPropertySet(propertySet.Get());

  hr = CoCreateInstance(kDumpFilterClsid, nullptr, kGraphClassContext, IID_PPV_ARGS(&dump_));
  if (FAILED(hr)) return hr;

  hr = dump_.As(&notify_);
  if (FAILED(hr)) return hr;

  const HWND window = window_.GetWindow();
  if (window == nullptr) return E_FAIL;

  // Zero or more is the message number the dump filter will report buffers under.
  const HRESULT message = notify_->SetNotifyWindow(window);
  if (FAILED(message)) return message;
  window_.SetNotifyMessage(static_cast<UINT>(message));

  hr = graph_->AddFilter(receiver_.Get(), kReceiverFilterName);
  if (FAILED(hr)) return hr;

  hr = graph_->AddFilter(dump_.Get(), kDumpFilterName);
  if (FAILED(hr)) {
    graph_->RemoveFilter(receiver_.Get());
    return hr;
  }

  hr = ConnectPins(receiver_.Get(), dump_.Get());
  if (FAILED(hr)) return hr;

  ComPtr<IMediaControl> control;
  graph_.As(&control);
  if (!control) return E_NOINTERFACE;
  // S_FALSE while the graph is still changing state.
  return control->Run();
}
