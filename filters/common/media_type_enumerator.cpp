// SPDX-License-Identifier: MIT
#include "media_type_enumerator.h"

#include "base_pin.h"
#include "media_type.h"

// Hands out a pin's media types by index, fetching each from the pin when it is asked for.
// position_ is the index of the next type; Next and Skip advance it until GetMediaType answers
// something other than S_OK, and Clone passes it on so that the new enumerator continues from the
// same place.
HRESULT MediaTypeEnumerator::Create(BasePin* pin, int position, IEnumMediaTypes** enumerator) {
  if (enumerator == nullptr) return E_POINTER;
  *enumerator = MakeComObject<MediaTypeEnumerator>(pin, position).Detach();
  return *enumerator != nullptr ? S_OK : E_OUTOFMEMORY;
}

MediaTypeEnumerator::MediaTypeEnumerator(BasePin* pin, int position) : pin_(pin), position_(position) {
  pin_->AddRef();
}

MediaTypeEnumerator::~MediaTypeEnumerator() { pin_->Release(); }

HRESULT MediaTypeEnumerator::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
  if (types == nullptr) return E_POINTER;
  if (fetched == nullptr && count > 1) return E_INVALIDARG;
  ULONG done = 0;
  while (done < count) {
    MediaType type;
    if (pin_->GetMediaType(position_, &type) != S_OK) break;
    const HRESULT hr = type.CreateTaskMemCopy(&types[done]);
    if (FAILED(hr)) {
      // A failed call hands out nothing: if position_ began at 1 and two types were copied, it
      // goes from 3 back to 1 and both copies are freed.
      position_ -= static_cast<int>(done);
      while (done > 0) DeleteTaskMemMediaType(types[--done]);
      if (fetched != nullptr) *fetched = 0;
      return hr;
    }
    ++position_;
    ++done;
  }
  if (fetched != nullptr) *fetched = done;
  // With count 3 and two types left, done ends at 2 and the answer is S_FALSE.
  return done == count ? S_OK : S_FALSE;
}

HRESULT MediaTypeEnumerator::Skip(ULONG count) {
  MediaType type;
  for (ULONG i = 0; i < count; ++i) {
    if (pin_->GetMediaType(position_, &type) != S_OK) return S_FALSE;
    ++position_;
  }
  return S_OK;
}

HRESULT MediaTypeEnumerator::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT MediaTypeEnumerator::Clone(IEnumMediaTypes** enumerator) { return Create(pin_, position_, enumerator); }
