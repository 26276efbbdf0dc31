// SPDX-License-Identifier: MIT
#include "test_pin.h"

#include <gtest/gtest.h>

#include <cwchar>

// Both doubles follow the COM rule that a pointer handed out carries its own reference: each
// successful answer here calls AddRef on what it returns, so a caller that forgets a Release
// leaves that object's count above zero.
TestPin::TestPin(std::string name, IBaseFilter* owner, PIN_DIRECTION direction)
    : RefCounted(std::move(name)), owner_(owner), direction_(direction) {}

HRESULT STDMETHODCALLTYPE TestPin::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPin) {
    *object = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE TestPin::ConnectedTo(IPin** pin) {
  if (pin == nullptr) return E_POINTER;
  *pin = peer;
  // The null peer has already been written to *pin, so an unconnected answer leaves no stale
  // pointer behind.
  if (peer == nullptr) return unconnectedResult;
  peer->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TestPin::QueryPinInfo(PIN_INFO* info) {
  if (info == nullptr) return E_POINTER;
  // An injected failure returns before info is touched and before the owner gains a reference, so
  // the caller has nothing to release. An injected success code other than S_OK still fills info.
  if (FAILED(queryPinInfoResult)) return queryPinInfoResult;
  info->pFilter = owner_;
  owner_->AddRef();
  info->dir = direction_;
  const std::string& name = Name();
  size_t i = 0;
  // Stops one short of the array so the terminator fits: with MAX_PIN_NAME at 128, at most 127
  // characters are copied.
  for (; i + 1 < MAX_PIN_NAME && i < name.size(); ++i) info->achName[i] = static_cast<WCHAR>(name[i]);
  info->achName[i] = 0;
  return queryPinInfoResult;
}

HRESULT STDMETHODCALLTYPE TestPinEnum::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IEnumPins) {
    *object = static_cast<IEnumPins*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE TestPinEnum::Next(ULONG count, IPin** pins, ULONG* fetched) {
  if (count != 1 && fetched == nullptr) {
    ADD_FAILURE() << Name() << " Next(" << count << ") without a count of fetched pins";
    return E_POINTER;
  }
  ULONG taken = 0;
  // position_ carries over between calls. With two pins left, Next(3) stores two and answers
  // S_FALSE, and a further Next(1) stores none.
  for (; taken < count && position_ < pins_.size(); ++taken, ++position_) {
    pins[taken] = pins_[position_].get();
    pins[taken]->AddRef();
  }
  if (fetched != nullptr) *fetched = taken;
  return taken == count ? S_OK : S_FALSE;
}
