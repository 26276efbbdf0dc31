// SPDX-License-Identifier: MIT
#include "dump_filter.h"

// Connects the input pin to a SampleDelivery, which the filter starts on pause and stops on stop
// or destruction. Create makes the delivery first and hands its reference to the filter, whose
// destructor releases it.
DumpFilter::DumpFilter(SampleDelivery* delivery)
    : WithInterface(kDumpFilterClsid), delivery_(delivery), input_(this, delivery) {}

// A delivery thread still sending holds its own reference to the delivery.
DumpFilter::~DumpFilter() {
  delivery_->Stop();
  delivery_->Release();
}

HRESULT DumpFilter::Create(REFIID riid, void** object) {
  SampleDelivery* delivery = SampleDelivery::Create();
  if (delivery == nullptr) return E_OUTOFMEMORY;
  const Microsoft::WRL::ComPtr<DumpFilter> filter = MakeComObject<DumpFilter>(delivery);
  if (filter == nullptr) {
    delivery->Release();
    return E_OUTOFMEMORY;
  }
  // If the interface is not supported, the ComPtr holds the last reference and the filter goes
  // with it, releasing the delivery.
  return filter->QueryInterface(riid, object);
}

HRESULT DumpFilter::SetNotifyWindow(HWND window) {
  const UINT message = RegisterWindowMessageW(kDumpNotifyMessageName);
  if (message == 0) return HRESULT_FROM_WIN32(GetLastError());
  delivery_->SetTarget(window, message);
  // A registered message number is positive as an HRESULT, so it counts as success.
  return static_cast<HRESULT>(message);
}

// Pausing from running finds the delivery already started.
HRESULT DumpFilter::OnPause(FILTER_STATE from) { return from == State_Stopped ? delivery_->Start() : S_OK; }

HRESULT DumpFilter::OnRun(REFERENCE_TIME) { return S_OK; }

HRESULT DumpFilter::OnStop() {
  delivery_->Stop();
  return S_OK;
}
