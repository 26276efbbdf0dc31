// SPDX-License-Identifier: MIT
#include "test_moniker.h"

#include <gtest/gtest.h>

// Logs and records each bind, expects neither a bind context nor a left moniker, and answers by
// querying the target for the requested interface.
HRESULT STDMETHODCALLTYPE TestMoniker::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IPersistStream || iid == IID_IMoniker) {
    *object = static_cast<IMoniker*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE TestMoniker::BindToObject(IBindCtx* context, IMoniker* left, REFIID iid,
                                                    void** object) {
  Log("BindToObject");
  boundInterfaces.push_back(iid);
  EXPECT_EQ(nullptr, context) << Name() << " bound with a bind context";
  EXPECT_EQ(nullptr, left) << Name() << " bound with a moniker to the left";
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (FAILED(bindResult)) return bindResult;
  const HRESULT hr = target_->QueryInterface(iid, object);
  // The target's refusal wins, E_NOINTERFACE for example. Otherwise bindResult is returned, so a
  // success code such as S_FALSE arrives together with the object.
  return FAILED(hr) ? hr : bindResult;
}
