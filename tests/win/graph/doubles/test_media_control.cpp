// SPDX-License-Identifier: MIT
#include "test_media_control.h"

// Counts and logs each Run and returns the result the test set; interface queries reach just this
// object, with no way back to the graph.
HRESULT STDMETHODCALLTYPE TestMediaControl::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IMediaControl) {
    *object = static_cast<IMediaControl*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE TestMediaControl::Run() {
  ++runCalls;
  Log("Run");
  return runResult;
}
