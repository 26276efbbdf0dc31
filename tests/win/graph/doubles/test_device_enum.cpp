// SPDX-License-Identifier: MIT
#include "test_device_enum.h"

#include <gtest/gtest.h>

// Plays device enumeration from a fixed list: CreateClassEnumerator records the request, rewinds
// the one TestClassEnum it was given and hands it out with a reference, and Next then walks the
// monikers from position_. As that enumerator is a single object with a single position, a caller
// has to release it before asking for another, or the test fails.
HRESULT STDMETHODCALLTYPE TestClassEnum::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IEnumMoniker) {
    *object = static_cast<IEnumMoniker*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE TestClassEnum::Next(ULONG count, IMoniker** out, ULONG* fetched) {
  Log("Next");
  // The COM enumerator contract allows a null fetched only when one item is asked for.
  if (count != 1 && fetched == nullptr) {
    ADD_FAILURE() << Name() << " Next(" << count << ") without a count of fetched monikers";
    return E_POINTER;
  }
  if (nextResult) {
    if (fetched != nullptr) *fetched = 0;
    return *nextResult;
  }
  ULONG taken = 0;
  // position_ carries on between calls: with one moniker, the first Next(1) gives S_OK and the
  // second takes 0 and gives S_FALSE.
  for (; taken < count && position_ < monikers.size(); ++taken, ++position_) {
    out[taken] = monikers[position_];
    out[taken]->AddRef();
  }
  if (fetched != nullptr) *fetched = taken;
  return taken == count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE TestDeviceEnum::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_ICreateDevEnum) {
    *object = static_cast<ICreateDevEnum*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE TestDeviceEnum::CreateClassEnumerator(REFCLSID category,
                                                                IEnumMoniker** enumerator,
                                                                DWORD flagsGiven) {
  Log("CreateClassEnumerator");
  categories.push_back(category);
  flags.push_back(flagsGiven);
  if (enumerator == nullptr) return E_POINTER;
  *enumerator = nullptr;
  // Unset, handOut follows createResult, so S_FALSE leaves the enumerator null. Setting it lets a
  // test pair a success with no enumerator, or a failure with one.
  if (handOut.value_or(createResult == S_OK)) {
    if (enumerator_->References() != 0) {
      ADD_FAILURE() << Name() << " CreateClassEnumerator while its last enumerator is still held";
    }
    enumerator_->Restart();
    *enumerator = enumerator_;
    enumerator_->AddRef();
  }
  return createResult;
}
