// SPDX-License-Identifier: MIT
// RcSimOutputPin: the receiver simulator's one output pin. Offers the type the script names
// (rcsim_script_source.h; the receiver's sample type by default), read as it connects, and
// asks for allocator buffers of kRcSimMaxBufferBytes, so every script buffer fits.
#ifndef QUORLIN_FILTERS_RCSIM_OUTPUT_PIN_H
#define QUORLIN_FILTERS_RCSIM_OUTPUT_PIN_H

#include "output_pin.h"

class RcSimOutputPin final : public OutputPin {
 public:
  explicit RcSimOutputPin(BaseFilter* filter);

  HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
  HRESULT GetMediaType(int index, MediaType* type) override;

 protected:
  void GetAllocatorRequest(ALLOCATOR_PROPERTIES* request) override;
};

#endif
