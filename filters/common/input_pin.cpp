// SPDX-License-Identifier: MIT
#include "input_pin.h"

#include "base_filter.h"

// Accepts a connection offered by an output pin and remembers the allocator agreed for it.
// ReceiveConnection comes first, then NotifyAllocator, then samples through Receive; the base
// pin's Disconnect calls OnDisconnect, which drops the allocator. The flush and end-of-stream
// calls just succeed here, so a derived pin that holds data overrides them.
InputPin::InputPin(BaseFilter* filter, const wchar_t* name) : WithInterface(filter, name, PINDIR_INPUT) {}

// Connections start from the output side, so a call here is refused.
HRESULT InputPin::Connect(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

HRESULT InputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (connector == nullptr || type == nullptr) return E_POINTER;
  const auto hold = win32::EnterCritical(filter_->FilterLock());
  if (peer_ != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (filter_->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  PIN_DIRECTION direction;
  if (FAILED(connector->QueryDirection(&direction)) || direction != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
  if (CheckMediaType(*type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  // The type is stored before peer_ is set, so a failed copy leaves the pin unconnected.
  const HRESULT hr = type_.Set(*type);
  if (FAILED(hr)) return hr;
  peer_ = connector;
  return S_OK;
}

HRESULT InputPin::EndOfStream() { return S_OK; }

HRESULT InputPin::BeginFlush() { return S_OK; }

HRESULT InputPin::EndFlush() { return S_OK; }

HRESULT InputPin::GetAllocator(IMemAllocator** allocator) {
  if (allocator == nullptr) return E_POINTER;
  const auto hold = win32::EnterCritical(filter_->FilterLock());
  *allocator = allocator_.Get();
  if (*allocator == nullptr) return VFW_E_NO_ALLOCATOR;
  (*allocator)->AddRef();
  return S_OK;
}

HRESULT InputPin::NotifyAllocator(IMemAllocator* allocator, BOOL) {
  if (allocator == nullptr) return E_POINTER;
  const auto hold = win32::EnterCritical(filter_->FilterLock());
  allocator_ = allocator;
  return S_OK;
}

void InputPin::OnDisconnect() { allocator_.Reset(); }

HRESULT InputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
  return properties != nullptr ? E_NOTIMPL : E_POINTER;
}

HRESULT InputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
  if (samples == nullptr || processed == nullptr) return E_POINTER;
  *processed = 0;
  HRESULT hr = S_OK;
  while (*processed < count) {
    hr = Receive(samples[*processed]);
    // S_FALSE ends the batch too, and the sample that got it is not counted: if the third of five
    // returns it, *processed is 2.
    if (hr != S_OK) break;
    ++*processed;
  }
  return hr;
}

HRESULT InputPin::ReceiveCanBlock() { return S_FALSE; }
