// SPDX-License-Identifier: MIT
// The graph manager's IMediaControl, a separate double so that its references are counted apart.
#ifndef QUORLIN_TESTS_GRAPH_DOUBLES_TEST_MEDIA_CONTROL_H
#define QUORLIN_TESTS_GRAPH_DOUBLES_TEST_MEDIA_CONTROL_H

#include <windows.h>
#include <dshow.h>

#include "test_object.h"

// Stands in for a graph's media control, with Run as the one control method that works; the rest,
// and those of IDispatch, record a test failure through Unexpected and return E_NOTIMPL. The test
// sets runResult beforehand and reads runCalls afterwards. The count kept by RefCounted shows
// whether a caller still holds the control.
class TestMediaControl final : public IMediaControl, public RefCounted {
 public:
  explicit TestMediaControl(std::string name) : RefCounted(std::move(name)) {}

  // Returned by Run unchanged, so S_FALSE can play a graph that has accepted the call but is not
  // fully running yet.
  HRESULT runResult = S_OK;
  // Includes failed runs, since Run adds to it before answering.
  int runCalls = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
  // Reaching zero deletes nothing: the test owns the object and can still read runCalls.
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }
  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return Unexpected("GetTypeInfoCount"); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return Unexpected("GetTypeInfo"); }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return Unexpected("GetIDsOfNames");
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return Unexpected("Invoke");
  }
  // IMediaControl
  HRESULT STDMETHODCALLTYPE Run() override;
  HRESULT STDMETHODCALLTYPE Pause() override { return Unexpected("Pause"); }
  // Code that stops the graph through this interface therefore fails the test.
  HRESULT STDMETHODCALLTYPE Stop() override { return Unexpected("Stop"); }
  HRESULT STDMETHODCALLTYPE GetState(LONG, OAFilterState*) override { return Unexpected("GetState"); }
  HRESULT STDMETHODCALLTYPE RenderFile(BSTR) override { return Unexpected("RenderFile"); }
  HRESULT STDMETHODCALLTYPE AddSourceFilter(BSTR, IDispatch**) override { return Unexpected("AddSourceFilter"); }
  HRESULT STDMETHODCALLTYPE get_FilterCollection(IDispatch**) override {
    return Unexpected("get_FilterCollection");
  }
  HRESULT STDMETHODCALLTYPE get_RegFilterCollection(IDispatch**) override {
    return Unexpected("get_RegFilterCollection");
  }
  HRESULT STDMETHODCALLTYPE StopWhenReady() override { return Unexpected("StopWhenReady"); }
};

#endif
