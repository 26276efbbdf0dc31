// SPDX-License-Identifier: MIT
#include "rcsim_output_pin.h"

#include <algorithm>

#include "rcsim_media_type.h"
#include "rcsim_script.h"
#include "rcsim_script_source.h"

namespace {

// One buffer at a time is in flight downstream; the spares keep the stream from waiting.
constexpr long kBufferCount = 4;

// The type the script names; a bad script is reported when the graph starts, so the default here.
HRESULT OfferedType(MediaType* type) {
  const RcSimScript script = LoadConfiguredScript();
  return MakeRcSimMediaType(script.ok ? script.mediaType : RcSimMediaType::kReceiver, type);
}

}  // namespace

RcSimOutputPin::RcSimOutputPin(BaseFilter* filter) : OutputPin(filter, L"Output") {}

HRESULT RcSimOutputPin::CheckMediaType(const AM_MEDIA_TYPE& type) {
  MediaType offered;
  const HRESULT hr = OfferedType(&offered);
  if (FAILED(hr)) return hr;
  if (hr != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  return MediaTypeMatches(offered.Get(), type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT RcSimOutputPin::GetMediaType(int index, MediaType* type) {
  if (index != 0) return VFW_S_NO_MORE_ITEMS;
  return OfferedType(type);
}

void RcSimOutputPin::GetAllocatorRequest(ALLOCATOR_PROPERTIES* request) {
  request->cBuffers = std::max(request->cBuffers, kBufferCount);
  request->cbBuffer = std::max(request->cbBuffer, static_cast<long>(kRcSimMaxBufferBytes));
  request->cbAlign = std::max(request->cbAlign, 1L);
}
