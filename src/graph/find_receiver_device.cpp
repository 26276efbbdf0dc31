// SPDX-License-Identifier: MIT
#include "capture_graph.h"

using Microsoft::WRL::ComPtr;

HRESULT CaptureGraph::FindReceiverDevice(const GUID& category, IBaseFilter** filter) {
  ComPtr<ICreateDevEnum> devices;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, kGraphClassContext, IID_PPV_ARGS(&devices));
  if (FAILED(hr)) return hr;

  ComPtr<IEnumMoniker> enumerator;
  hr = devices->CreateClassEnumerator(category, &enumerator, 0);
  if (FAILED(hr)) return hr;
  // S_FALSE, or any other success but S_OK, is an empty category.
  if (hr != S_OK) return E_FAIL;

  // Only the first device is ever used.
  ComPtr<IMoniker> moniker;
  if (enumerator->Next(1, &moniker, nullptr) != S_OK) return E_FAIL;

  hr = moniker->BindToObject(nullptr, nullptr, IID_PPV_ARGS(filter));
  return FAILED(hr) ? E_FAIL : S_OK;
}
