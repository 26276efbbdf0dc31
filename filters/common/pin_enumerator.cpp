// SPDX-License-Identifier: MIT
#include "pin_enumerator.h"

#include "base_filter.h"
#include "base_pin.h"

// Walks a filter's pins by index. position_ runs from 0 to PinCount(), where Next stops; Clone
// starts a second enumerator at the same index with its own reference on the filter.
HRESULT PinEnumerator::Create(BaseFilter* filter, int position, IEnumPins** enumerator) {
  if (enumerator == nullptr) return E_POINTER;
  *enumerator = MakeComObject<PinEnumerator>(filter, position).Detach();
  return *enumerator != nullptr ? S_OK : E_OUTOFMEMORY;
}

PinEnumerator::PinEnumerator(BaseFilter* filter, int position) : filter_(filter), position_(position) {
  filter_->AddRef();
}

PinEnumerator::~PinEnumerator() { filter_->Release(); }

HRESULT PinEnumerator::Next(ULONG count, IPin** pins, ULONG* fetched) {
  if (pins == nullptr) return E_POINTER;
  if (fetched == nullptr && count > 1) return E_INVALIDARG;
  ULONG done = 0;
  while (done < count && position_ < filter_->PinCount()) {
    IPin* pin = filter_->PinAt(position_++);
    // The caller receives a reference of its own and must release it.
    pin->AddRef();
    pins[done++] = pin;
  }
  if (fetched != nullptr) *fetched = done;
  return done == count ? S_OK : S_FALSE;
}

HRESULT PinEnumerator::Skip(ULONG count) {
  const int remaining = filter_->PinCount() - position_;
  // At position 1 of 3 pins, remaining is 2: Skip(2) moves to 3, while Skip(3) answers S_FALSE and
  // moves nothing.
  if (count > static_cast<ULONG>(remaining)) return S_FALSE;
  position_ += static_cast<int>(count);
  return S_OK;
}

HRESULT PinEnumerator::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT PinEnumerator::Clone(IEnumPins** enumerator) { return Create(filter_, position_, enumerator); }
