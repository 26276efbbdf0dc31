// SPDX-License-Identifier: MIT
// IUnknown for the filters' COM objects, in CRTP form.
//
// ComInterfaces<Derived, Interface, Also...>: QueryInterface answers IUnknown, Interface and each
// of Also (interfaces Interface derives from) with the Interface pointer and one reference; any
// other IID goes to Derived::QueryOtherInterface, which by default answers E_NOINTERFACE. A
// Derived that declares its own QueryOtherInterface makes ComInterfaces a friend. AddRef and
// Release are Derived's (a pin forwards them to its filter).
//
// ComObject<Derived, Interface, Also...>: the same, with a reference count that starts at one
// (the creator's) and a module reference (module_lock.h) for the object's lifetime. The last
// Release deletes the object as Derived, which makes ComObject a friend when its destructor is
// not public. Reference counting is thread-safe.
//
// WithInterface<Base, Extra>: a ComInterfaces or ComObject class Base (whose QueryOtherInterface
// is virtual) that also implements Extra, with Base's IUnknown for both: QueryInterface answers
// Extra too, then whatever Base answers, and the reference count is Base's. Nested, it adds one
// interface at a time.
//
// MakeComObject<T>(arguments...): a new ComObject class T in an owning pointer that holds the
// creator's reference, or null when out of memory. A T whose constructor is not public makes
// ComObjectMaker a friend.
#ifndef QUORLIN_FILTERS_COMMON_COM_OBJECT_H
#define QUORLIN_FILTERS_COMMON_COM_OBJECT_H

#include <windows.h>
#include <unknwn.h>
#include <wrl/client.h>

#include <new>
#include <utility>

#include "module_lock.h"

// S_OK with `self` in *object and one reference when riid names Interface or one of Also; else
// E_NOINTERFACE with *object null.
template <typename Interface, typename... Also>
HRESULT QueryListedInterface(Interface* self, REFIID riid, void** object) {
  if (IsEqualIID(riid, __uuidof(Interface)) || (IsEqualIID(riid, __uuidof(Also)) || ...)) {
    *object = self;
    self->AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

template <typename Derived, typename Interface, typename... Also>
class ComInterfaces : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (QueryListedInterface<Interface, Also..., IUnknown>(this, riid, object) == S_OK) return S_OK;
    return static_cast<Derived*>(this)->QueryOtherInterface(riid, object);
  }

 protected:
  ComInterfaces() = default;
  ~ComInterfaces() = default;

  HRESULT QueryOtherInterface(REFIID, void** object) {
    *object = nullptr;
    return E_NOINTERFACE;
  }
};

template <typename Derived, typename Interface, typename... Also>
class ComObject : public ComInterfaces<Derived, Interface, Also...> {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG refs = InterlockedDecrement(&refs_);
    if (refs == 0) delete static_cast<Derived*>(this);
    return static_cast<ULONG>(refs);
  }

 protected:
  ComObject() = default;
  ~ComObject() = default;

 private:
  ModuleReference module_;
  LONG refs_ = 1;
};

template <typename Base, typename Extra>
class WithInterface : public Base, public Extra {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    return Base::QueryInterface(riid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return Base::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return Base::Release(); }

 protected:
  using Base::Base;

  HRESULT QueryOtherInterface(REFIID riid, void** object) override {
    if (QueryListedInterface<Extra>(this, riid, object) == S_OK) return S_OK;
    return Base::QueryOtherInterface(riid, object);
  }
};

class ComObjectMaker {
 public:
  template <typename T, typename... Arguments>
  static Microsoft::WRL::ComPtr<T> Make(Arguments&&... arguments) {
    T* made = new (std::nothrow) T(std::forward<Arguments>(arguments)...);
    // Not ComPtr::Attach: mingw-w64's adds a reference, where WRL's takes the caller's over.
    Microsoft::WRL::ComPtr<T> object(made);
    if (made != nullptr) made->Release();
    return object;
  }
};

template <typename T, typename... Arguments>
Microsoft::WRL::ComPtr<T> MakeComObject(Arguments&&... arguments) {
  return ComObjectMaker::Make<T>(std::forward<Arguments>(arguments)...);
}

#endif
