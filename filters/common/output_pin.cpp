// SPDX-License-Identifier: MIT
#include "output_pin.h"

#include <algorithm>

#include "base_filter.h"

using Microsoft::WRL::ComPtr;

// Negotiates a connection and then passes samples to the peer. Connect picks the types to try, and
// TryConnection offers each to the peer and has DecideAllocator settle on an allocator. input_ and
// allocator_ are stored only once their step has succeeded, so a failed attempt leaves the pin
// unconnected and the next type can be tried. Activate commits the allocator so that
// GetDeliveryBuffer can supply samples for Deliver; Deactivate decommits it.
OutputPin::OutputPin(BaseFilter* filter, const wchar_t* name) : BasePin(filter, name, PINDIR_OUTPUT) {}

HRESULT OutputPin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  if (receivePin == nullptr) return E_POINTER;
  const auto hold = win32::EnterCritical(filter_->FilterLock());
  if (peer_ != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (filter_->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  PIN_DIRECTION direction;
  if (FAILED(receivePin->QueryDirection(&direction)) || direction != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;

  // A null subtype alone does not make the type partial: it is still offered as it stands.
  if (type != nullptr && !IsEqualGUID(type->majortype, GUID_NULL) && !IsEqualGUID(type->formattype, GUID_NULL)) {
    if (CheckMediaType(*type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    const HRESULT hr = TryConnection(receivePin, *type);
    return SUCCEEDED(hr) ? S_OK : hr;
  }

  // The last telling failure wins: if one type ends in VFW_E_SIZENOTSET and the next in
  // VFW_E_TYPE_NOT_ACCEPTED, the caller gets VFW_E_SIZENOTSET.
  HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
  MediaType candidate;
  for (int i = 0; GetMediaType(i, &candidate) == S_OK; ++i) {
    if (type != nullptr && !MediaTypeMatches(*type, candidate.Get())) continue;
    const HRESULT hr = TryConnection(receivePin, candidate.Get());
    if (SUCCEEDED(hr)) return S_OK;
    // A type the peer took but could not stream with says more than "no acceptable types".
    if (hr != VFW_E_TYPE_NOT_ACCEPTED && hr != E_FAIL) result = hr;
  }
  return result;
}

HRESULT OutputPin::TryConnection(IPin* receivePin, const AM_MEDIA_TYPE& type) {
  HRESULT hr = type_.Set(type);
  if (FAILED(hr)) return hr;
  // Set before ReceiveConnection: the peer may ask for our connection while it answers.
  peer_ = receivePin;
  hr = receivePin->ReceiveConnection(this, &type);
  if (SUCCEEDED(hr)) {
    ComPtr<IMemInputPin> input;
    hr = receivePin->QueryInterface(IID_PPV_ARGS(&input));
    if (SUCCEEDED(hr)) hr = DecideAllocator(input.Get());
    if (SUCCEEDED(hr)) {
      input_ = std::move(input);
      return S_OK;
    }
    // The peer has already accepted the connection, so it must be told to drop its side too.
    receivePin->Disconnect();
  }
  peer_.Reset();
  type_.Clear();
  return hr;
}

HRESULT OutputPin::DecideAllocator(IMemInputPin* input) {
  ALLOCATOR_PROPERTIES needs = {};
  // A peer need not state requirements; a failed call may have left partial values, so they are
  // zeroed again.
  if (FAILED(input->GetAllocatorRequirements(&needs))) needs = ALLOCATOR_PROPERTIES{};
  GetAllocatorRequest(&needs);

  ComPtr<IMemAllocator> allocator;
  // An allocator that the peer supplies but that cannot meet the needs is dropped as well, and the
  // standard one is offered instead.
  if (SUCCEEDED(input->GetAllocator(&allocator)) && allocator != nullptr &&
      SUCCEEDED(OfferAllocator(input, allocator.Get(), needs))) {
    allocator_ = std::move(allocator);
    return S_OK;
  }
  allocator.Reset();
  HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&allocator));
  if (FAILED(hr)) return hr;
  hr = OfferAllocator(input, allocator.Get(), needs);
  if (FAILED(hr)) return hr;
  allocator_ = std::move(allocator);
  return S_OK;
}

HRESULT OutputPin::OfferAllocator(IMemInputPin* input, IMemAllocator* allocator, const ALLOCATOR_PROPERTIES& needs) {
  ALLOCATOR_PROPERTIES request = needs;
  ALLOCATOR_PROPERTIES actual = {};
  HRESULT hr = allocator->SetProperties(&request, &actual);
  if (FAILED(hr)) return hr;
  // SetProperties may succeed with less than was asked. With needs of 0 buffers of 4096 bytes, a
  // grant of 1 buffer of 4096 passes, while 0 buffers or 2048 bytes is refused.
  if (actual.cBuffers < std::max<long>(needs.cBuffers, 1) || actual.cbBuffer < needs.cbBuffer) return VFW_E_SIZENOTSET;
  return input->NotifyAllocator(allocator, FALSE);
}

void OutputPin::OnDisconnect() {
  // The peer may hold its own reference to the allocator, so releasing ours alone need not free
  // the buffers.
  if (allocator_ != nullptr) allocator_->Decommit();
  allocator_.Reset();
  input_.Reset();
}

// This and the next three calls are meant for input pins: connections, end of stream and flushes
// travel downstream.
HRESULT OutputPin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

HRESULT OutputPin::EndOfStream() { return E_UNEXPECTED; }

HRESULT OutputPin::BeginFlush() { return E_UNEXPECTED; }

HRESULT OutputPin::EndFlush() { return E_UNEXPECTED; }

HRESULT OutputPin::Activate() { return allocator_ != nullptr ? allocator_->Commit() : S_OK; }

void OutputPin::Deactivate() {
  if (allocator_ != nullptr) allocator_->Decommit();
}

HRESULT OutputPin::GetDeliveryBuffer(IMediaSample** sample) {
  if (allocator_ == nullptr) return VFW_E_NOT_CONNECTED;
  return allocator_->GetBuffer(sample, nullptr, nullptr, 0);
}

HRESULT OutputPin::Deliver(IMediaSample* sample) {
  if (input_ == nullptr) return VFW_E_NOT_CONNECTED;
  return input_->Receive(sample);
}
