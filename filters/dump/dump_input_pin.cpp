#include "dump_input_pin.h"

#include "receiver_media_type.h"
#include "sample_delivery.h"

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

HRESULT DumpInputPin::CheckMediaType(const AM_MEDIA_TYPE& type) {
  return IsReceiverSampleMediaType(type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT DumpInputPin::GetMediaType(int index, MediaType* type) {
  if (index != 0) return VFW_S_NO_MORE_ITEMS;
  return type->Set(ReceiverSampleMediaType());
}
