// SPDX-License-Identifier: MIT
// Class object double, registered in the test process with CoRegisterClassObject so that the
// library's CoCreateInstance reaches the project's doubles in place of installed components.
#ifndef QUORLIN_TESTS_GRAPH_DOUBLES_TEST_CLASS_FACTORY_H
#define QUORLIN_TESTS_GRAPH_DOUBLES_TEST_CLASS_FACTORY_H

#include <windows.h>

#include <deque>

#include "test_object.h"

class TestClassFactory final : public IClassFactory, public RefCounted {
 public:
  explicit TestClassFactory(std::string name) : RefCounted(std::move(name)) {}

  // Objects handed out by CreateInstance, in turn; one too many is a failure.
  std::deque<IUnknown*> objects;
  // Handed out by every CreateInstance in place of the queue, for a class with one instance.
  IUnknown* singleton = nullptr;
  // A failure here creates nothing.
  HRESULT createResult = S_OK;
  int createCalls = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT STDMETHODCALLTYPE LockServer(WINBOOL) override { return S_OK; }
};

// Registers a class object for the lifetime of the holder.
class ClassRegistration {
 public:
  ClassRegistration(REFCLSID clsid, IClassFactory* factory, DWORD context = CLSCTX_INPROC_SERVER);
  ~ClassRegistration();
  ClassRegistration(const ClassRegistration&) = delete;
  ClassRegistration& operator=(const ClassRegistration&) = delete;

  HRESULT Result() const { return result_; }

 private:
  HRESULT result_;
  DWORD cookie_ = 0;
};

#endif
