// SPDX-License-Identifier: MIT
// DumpInputPin: the dump filter's one input pin. Accepts every media type and offers none, so a
// connection takes the upstream pin's type. Queues a copy of each sample's valid bytes
// (GetActualDataLength, whatever the count) for delivery to the notify window. Receive never
// blocks.
#ifndef QUORLIN_FILTERS_DUMP_INPUT_PIN_H
#define QUORLIN_FILTERS_DUMP_INPUT_PIN_H

#include "input_pin.h"

class SampleDelivery;

class DumpInputPin final : public InputPin {
 public:
  DumpInputPin(BaseFilter* filter, SampleDelivery* delivery);

  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;

  HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
  HRESULT GetMediaType(int index, MediaType* type) override;

 private:
  SampleDelivery* delivery_;
};

#endif
