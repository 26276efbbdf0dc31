// SPDX-License-Identifier: MIT
// OutputPin: an output pin that connects by offering its own media types, and delivers samples
// from an allocator agreed with the peer's IMemInputPin: the peer's allocator when it offers one,
// else a new CLSID_MemoryAllocator. The allocator is committed while the filter is active, and
// decommitting it on stop releases a streaming thread waiting for a buffer.
//
// Connect answers as Windows' own output pins: a peer that is not an input pin gets
// VFW_E_INVALID_DIRECTION and no call to its ReceiveConnection. A fully specified type (major
// type and format type given) is the only one tried, as it is: VFW_E_TYPE_NOT_ACCEPTED when this
// pin refuses it, else the peer's answer. A partial type, or none, tries each of this pin's types
// that it matches (MediaTypeMatches), and VFW_E_NO_ACCEPTABLE_TYPES when the peer takes none.
//
// The streaming thread calls GetDeliveryBuffer and Deliver without the filter lock. The
// connection cannot change meanwhile: that needs the stopped filter, and the filter waits for
// its streaming thread's delivery to end before it counts as stopped.
#ifndef QUORLIN_FILTERS_COMMON_OUTPUT_PIN_H
#define QUORLIN_FILTERS_COMMON_OUTPUT_PIN_H

#include "base_pin.h"

class OutputPin : public BasePin {
 public:
  HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;

  HRESULT Activate() override;
  void Deactivate() override;

  // Streaming thread: an empty sample from the allocator, waiting while all are in use.
  HRESULT GetDeliveryBuffer(IMediaSample** sample);
  // Streaming thread: the peer's IMemInputPin::Receive.
  HRESULT Deliver(IMediaSample* sample);

 protected:
  OutputPin(BaseFilter* filter, const wchar_t* name);

  // The buffers the pin needs; `request` holds the peer's requirements (zero where it has none),
  // which the pin raises to its own needs.
  virtual void GetAllocatorRequest(ALLOCATOR_PROPERTIES* request) = 0;
  void OnDisconnect() override;

 private:
  HRESULT TryConnection(IPin* receivePin, const AM_MEDIA_TYPE& type);
  HRESULT DecideAllocator(IMemInputPin* input);
  HRESULT OfferAllocator(IMemInputPin* input, IMemAllocator* allocator, const ALLOCATOR_PROPERTIES& needs);

  // Set with the connection, under the filter lock.
  Microsoft::WRL::ComPtr<IMemInputPin> input_;
  Microsoft::WRL::ComPtr<IMemAllocator> allocator_;
};

#endif
