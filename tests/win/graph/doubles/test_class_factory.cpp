// SPDX-License-Identifier: MIT
#include "test_class_factory.h"

#include <gtest/gtest.h>

// Answers COM's class object calls from what the test has set up: CreateInstance counts and logs
// the call, then gives the configured failure, the singleton or the next queued object, while
// ClassRegistration enters a factory in COM's table and takes it out in its destructor.
HRESULT STDMETHODCALLTYPE TestClassFactory::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IClassFactory) {
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE TestClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  ++createCalls;
  Log("CreateInstance");
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  EXPECT_EQ(nullptr, outer) << Name() << " asked for an aggregated object";
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  if (FAILED(createResult)) return createResult;
  if (singleton != nullptr) return singleton->QueryInterface(iid, object);
  if (objects.empty()) {
    ADD_FAILURE() << Name() << " asked for more objects than the test provides";
    return E_OUTOFMEMORY;
  }
  // Taken off the queue before the query, so an object that refuses iid is used up all the same.
  // The queue owns no reference; the caller's comes from QueryInterface.
  IUnknown* next = objects.front();
  objects.pop_front();
  return next->QueryInterface(iid, object);
}

ClassRegistration::ClassRegistration(REFCLSID clsid, IClassFactory* factory, DWORD context) {
  result_ = CoRegisterClassObject(clsid, factory, context, REGCLS_MULTIPLEUSE, &cookie_);
  EXPECT_EQ(S_OK, result_) << "CoRegisterClassObject";
}

ClassRegistration::~ClassRegistration() {
  // A failed registration left no cookie to revoke.
  if (SUCCEEDED(result_)) {
    EXPECT_EQ(S_OK, CoRevokeClassObject(cookie_));
  }
}
