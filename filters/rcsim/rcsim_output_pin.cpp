#include "rcsim_output_pin.h"

#include <algorithm>

#include "rcsim_script.h"
#include "receiver_media_type.h"

namespace {

// One buffer at a time is in flight downstream; the spares keep the stream from waiting.
constexpr long kBufferCount = 4;

}  // namespace

RcSimOutputPin::RcSimOutputPin(BaseFilter* filter) : OutputPin(filter, L"Output") {}

HRESULT RcSimOutputPin::CheckMediaType(const AM_MEDIA_TYPE& type) {
  return IsReceiverSampleMediaType(type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT RcSimOutputPin::GetMediaType(int index, MediaType* type) {
  if (index != 0) return VFW_S_NO_MORE_ITEMS;
  return type->Set(ReceiverSampleMediaType());
}

void RcSimOutputPin::GetAllocatorRequest(ALLOCATOR_PROPERTIES* request) {
  request->cBuffers = std::max(request->cBuffers, kBufferCount);
  request->cbBuffer = std::max(request->cbBuffer, static_cast<long>(kRcSimMaxBufferBytes));
  request->cbAlign = std::max(request->cbAlign, 1L);
}
