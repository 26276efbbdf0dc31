// SPDX-License-Identifier: MIT
// ClassFactory: the IClassFactory that DllGetClassObject hands out for the one class of a filter
// DLL. Each factory and each server lock holds a module reference. No aggregation.
// Free-threaded: it has no state beyond its reference count.
#ifndef QUORLIN_FILTERS_COMMON_CLASS_FACTORY_H
#define QUORLIN_FILTERS_COMMON_CLASS_FACTORY_H

#include <windows.h>
#include <unknwn.h>

#include "com_object.h"

// Creates a new instance and returns the interface riid of it in *object.
using InstanceCreator = HRESULT (*)(REFIID riid, void** object);

class ClassFactory final : public ComObject<ClassFactory, IClassFactory> {
 public:
  // DllGetClassObject for a DLL that serves the single class `served`.
  static HRESULT GetClassObject(REFCLSID requested, REFCLSID served, InstanceCreator creator, REFIID riid,
                                void** object);

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  friend ComObject;
  friend ComObjectMaker;

  explicit ClassFactory(InstanceCreator creator) : creator_(creator) {}
  ~ClassFactory() = default;

  InstanceCreator creator_;
};

#endif
