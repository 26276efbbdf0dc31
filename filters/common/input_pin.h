// SPDX-License-Identifier: MIT
// InputPin: an input pin with IMemInputPin, accepting connections of the types CheckMediaType
// approves. It has no allocator of its own, so the upstream pin brings one: GetAllocator answers
// the one agreed in NotifyAllocator, and VFW_E_NO_ALLOCATOR before any was or once the pin is
// disconnected. Receive runs on the upstream filter's streaming thread and must not take the
// filter lock.
#ifndef QUORLIN_FILTERS_COMMON_INPUT_PIN_H
#define QUORLIN_FILTERS_COMMON_INPUT_PIN_H

#include "base_pin.h"

class InputPin : public WithInterface<BasePin, IMemInputPin> {
 public:
  // IPin
  HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;
  // IMemInputPin; Receive is the derived pin's
  HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
  HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
  HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

 protected:
  InputPin(BaseFilter* filter, const wchar_t* name);

  void OnDisconnect() override;

 private:
  // The allocator agreed with the upstream pin, under the filter lock.
  Microsoft::WRL::ComPtr<IMemAllocator> allocator_;
};

#endif
