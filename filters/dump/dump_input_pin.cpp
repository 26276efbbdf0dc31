// SPDX-License-Identifier: MIT
#include "dump_input_pin.h"

#include "sample_delivery.h"

// Passes samples and flushes straight to the filter's delivery, which does the queueing. The pin
// takes no reference of its own: the filter's reference keeps the delivery alive.
DumpInputPin::DumpInputPin(BaseFilter* filter, SampleDelivery* delivery)
    : InputPin(filter, L"Input"), delivery_(delivery) {}

HRESULT DumpInputPin::Receive(IMediaSample* sample) {
  if (sample == nullptr) return E_POINTER;
  BYTE* bytes = nullptr;
  const HRESULT hr = sample->GetPointer(&bytes);
  if (FAILED(hr)) return hr;
  return delivery_->Queue(bytes, sample->GetActualDataLength());
}

HRESULT DumpInputPin::BeginFlush() {
  delivery_->BeginFlush();
  return S_OK;
}

HRESULT DumpInputPin::EndFlush() {
  delivery_->EndFlush();
  return S_OK;
}

HRESULT DumpInputPin::CheckMediaType(const AM_MEDIA_TYPE&) { return S_OK; }

// A success code other than S_OK, which ends MediaTypeEnumerator::Next with nothing fetched.
HRESULT DumpInputPin::GetMediaType(int, MediaType*) { return VFW_S_NO_MORE_ITEMS; }
