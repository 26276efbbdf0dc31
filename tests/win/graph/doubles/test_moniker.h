// SPDX-License-Identifier: MIT
// Device moniker double: binds to the filter it is given.
#ifndef QUORLIN_TESTS_GRAPH_DOUBLES_TEST_MONIKER_H
#define QUORLIN_TESTS_GRAPH_DOUBLES_TEST_MONIKER_H

#include <windows.h>
#include <objidl.h>

#include <vector>

#include "test_object.h"

// Wraps a single target as a device moniker, with BindToObject as the one moniker method that
// works: it records the interface asked for and passes the query to the target, which adds the
// caller's reference. The other moniker and persistence methods record a test failure and return
// E_NOTIMPL, so code that takes another route to the device is noticed.
class TestMoniker final : public IMoniker, public RefCounted {
 public:
  // Stores the pointer without an AddRef, so the target's count shows just what its users hold,
  // and the target has to outlive the binds. A target with several COM bases must first be cast to
  // one of them, because its direct conversion to IUnknown is ambiguous.
  TestMoniker(std::string name, IUnknown* target) : RefCounted(std::move(name)), target_(target) {}

  // A failure binds nothing; a success hands out the target and answers this value.
  HRESULT bindResult = S_OK;
  // The iid of each BindToObject call in order, kept even when the bind then fails.
  std::vector<IID> boundInterfaces;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
  // Reaching zero frees no memory; the test owns the double and may hand it out again.
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }
  // IPersist, IPersistStream
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID*) override { return Unexpected("GetClassID"); }
  HRESULT STDMETHODCALLTYPE IsDirty() override { return Unexpected("IsDirty"); }
  HRESULT STDMETHODCALLTYPE Load(IStream*) override { return Unexpected("Load"); }
  HRESULT STDMETHODCALLTYPE Save(IStream*, WINBOOL) override { return Unexpected("Save"); }
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER*) override { return Unexpected("GetSizeMax"); }
  // IMoniker
  HRESULT STDMETHODCALLTYPE BindToObject(IBindCtx* context, IMoniker* left, REFIID iid,
                                         void** object) override;
  // Device properties such as the friendly name are normally read from a property bag bound
  // through this method, so looking one up here fails the test.
  HRESULT STDMETHODCALLTYPE BindToStorage(IBindCtx*, IMoniker*, REFIID, void**) override {
    return Unexpected("BindToStorage");
  }
  HRESULT STDMETHODCALLTYPE Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker**) override {
    return Unexpected("Reduce");
  }
  HRESULT STDMETHODCALLTYPE ComposeWith(IMoniker*, WINBOOL, IMoniker**) override {
    return Unexpected("ComposeWith");
  }
  HRESULT STDMETHODCALLTYPE Enum(WINBOOL, IEnumMoniker**) override { return Unexpected("Enum"); }
  HRESULT STDMETHODCALLTYPE IsEqual(IMoniker*) override { return Unexpected("IsEqual"); }
  HRESULT STDMETHODCALLTYPE Hash(DWORD*) override { return Unexpected("Hash"); }
  HRESULT STDMETHODCALLTYPE IsRunning(IBindCtx*, IMoniker*, IMoniker*) override {
    return Unexpected("IsRunning");
  }
  HRESULT STDMETHODCALLTYPE GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override {
    return Unexpected("GetTimeOfLastChange");
  }
  HRESULT STDMETHODCALLTYPE Inverse(IMoniker**) override { return Unexpected("Inverse"); }
  HRESULT STDMETHODCALLTYPE CommonPrefixWith(IMoniker*, IMoniker**) override {
    return Unexpected("CommonPrefixWith");
  }
  HRESULT STDMETHODCALLTYPE RelativePathTo(IMoniker*, IMoniker**) override {
    return Unexpected("RelativePathTo");
  }
  HRESULT STDMETHODCALLTYPE GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR*) override {
    return Unexpected("GetDisplayName");
  }
  HRESULT STDMETHODCALLTYPE ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker**) override {
    return Unexpected("ParseDisplayName");
  }
  HRESULT STDMETHODCALLTYPE IsSystemMoniker(DWORD*) override { return Unexpected("IsSystemMoniker"); }

 private:
  // Not owned. It is queried unless bindResult is a failure, so it may be null only in that case.
  IUnknown* target_;
};

#endif
