// SPDX-License-Identifier: MIT
#include "receiver_tap.h"

#include <utility>

#include "rcsim_identity.h"

using Microsoft::WRL::ComPtr;

// Puts a class factory of its own in front of the simulator's real one and remembers the last
// object made through it. ReceiverTap registers the factory under the same class id; each
// CreateInstance is then forwarded, and the new object's property set is kept for the test to
// read. The factory counts its own references, and ReceiverTap holds one of them from construction
// until Close.
class TapClassFactory final : public IClassFactory {
 public:
  explicit TapClassFactory(ComPtr<IClassFactory> real) : real_(std::move(real)) {}
  TapClassFactory(const TapClassFactory&) = delete;
  TapClassFactory& operator=(const TapClassFactory&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    HRESULT hr = real_->CreateInstance(outer, riid, object);
    if (FAILED(hr)) return hr;
    ComPtr<IKsPropertySet> registers;
    // Whatever interface riid names, its pointer can be used as an IUnknown. An object without
    // IKsPropertySet still goes to the caller but is neither kept nor counted.
    if (SUCCEEDED(static_cast<IUnknown*>(*object)->QueryInterface(IID_PPV_ARGS(&registers)))) {
      // The assignment also releases the receiver kept before, so at most one is held alive.
      latest_ = registers;
      ++created_;
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override { return real_->LockServer(lock); }

  IKsPropertySet* Latest() const { return latest_.Get(); }
  unsigned Created() const { return created_; }
  void Forget() { latest_.Reset(); }

 private:
  // Private, so that only Release can end the object.
  ~TapClassFactory() = default;

  // The first reference belongs to the creator, which must give it back with Release.
  LONG refs_ = 1;
  ComPtr<IClassFactory> real_;
  ComPtr<IKsPropertySet> latest_;
  unsigned created_ = 0;
};

ReceiverTap::ReceiverTap() {
  ComPtr<IClassFactory> real;
  // Must come before the registration below: afterwards the same lookup could find the tap's
  // factory and make it forward to itself.
  result_ = CoGetClassObject(kRcSimFilterClsid, CLSCTX_INPROC_SERVER, nullptr, IID_PPV_ARGS(&real));
  if (FAILED(result_)) return;
  factory_ = new TapClassFactory(std::move(real));
  result_ = CoRegisterClassObject(kRcSimFilterClsid, factory_, CLSCTX_INPROC_SERVER,
                                  REGCLS_MULTIPLEUSE, &cookie_);
  // The factory stays until Close, which skips the revocation when the cookie is 0.
  if (FAILED(result_)) cookie_ = 0;
}

ReceiverTap::~ReceiverTap() { Close(); }

IKsPropertySet* ReceiverTap::Registers() const { return factory_ != nullptr ? factory_->Latest() : nullptr; }

unsigned ReceiverTap::Created() const { return factory_ != nullptr ? factory_->Created() : 0; }

ULONG ReceiverTap::Close() {
  if (factory_ == nullptr) return 0;
  if (cookie_ != 0) CoRevokeClassObject(cookie_);
  cookie_ = 0;
  // Needed apart from the Release below, because a factory that others still hold would otherwise
  // keep the receiver alive.
  factory_->Forget();
  const ULONG left = factory_->Release();
  factory_ = nullptr;
  return left;
}
