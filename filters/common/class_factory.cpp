// SPDX-License-Identifier: MIT
#include "class_factory.h"

// Answers a class request with a new factory that stores the creator function, which
// CreateInstance later calls for each object. The local pointer's reference ends on return, so a
// failed QueryInterface also destroys the factory.
HRESULT ClassFactory::GetClassObject(REFCLSID requested, REFCLSID served, InstanceCreator creator, REFIID riid,
                                     void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!IsEqualCLSID(requested, served)) return CLASS_E_CLASSNOTAVAILABLE;
  const Microsoft::WRL::ComPtr<ClassFactory> factory = MakeComObject<ClassFactory>(creator);
  if (factory == nullptr) return E_OUTOFMEMORY;
  return factory->QueryInterface(riid, object);
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  return creator_(riid, object);
}

HRESULT ClassFactory::LockServer(BOOL lock) {
  // Each TRUE needs a matching FALSE, or the module count stays raised.
  if (lock) {
    ModuleAddRef();
  } else {
    ModuleRelease();
  }
  return S_OK;
}
