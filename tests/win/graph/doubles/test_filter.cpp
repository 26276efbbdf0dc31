// SPDX-License-Identifier: MIT
#include "test_filter.h"

#include <gtest/gtest.h>

// Acts as a filter whose pins, optional interfaces and results the test chooses. AddPin fills
// pins_, over which pinEnum_ is built, and EnumPins restarts that one enumerator and lends it out
// with a reference, so one enumeration can be held at a time. Property sets and gets share the
// propertyRequest handler, told apart by its first argument.
TestFilter::TestFilter(std::string name) : RefCounted(name), pinEnum_(name + ".pins", pins_) {}

TestPin& TestFilter::AddPin(PIN_DIRECTION direction) {
  // Inputs and outputs are numbered apart: on a filter named receiver, an output, an input and
  // another output become receiver.out0, receiver.in0 and receiver.out1.
  const std::string pinName = Name() + (direction == PINDIR_INPUT ? ".in" + std::to_string(inputs_++)
                                                                   : ".out" + std::to_string(outputs_++));
  // Each pin is a heap object of its own, so the reference returned here stays valid when a later
  // AddPin grows the vector.
  pins_.push_back(std::make_unique<TestPin>(pinName, static_cast<IBaseFilter*>(this), direction));
  return *pins_.back();
}

void TestFilter::RemovePins() {
  // Destroys the pins, so references from AddPin or Pin must not be used after this.
  pins_.clear();
  inputs_ = 0;
  outputs_ = 0;
}

HRESULT STDMETHODCALLTYPE TestFilter::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter || iid == IID_IBaseFilter) {
    *object = static_cast<IBaseFilter*>(this);
  } else if (iid == IID_IKsPropertySet) {
    // *object is already null here, so a refusal leaves no pointer behind, whatever result the
    // test chose.
    if (!offersPropertySet) return propertySetRefusal;
    *object = static_cast<IKsPropertySet*>(this);
  } else if (iid == __uuidof(IDumpNotify)) {
    if (!offersDumpNotify) return dumpNotifyRefusal;
    *object = static_cast<IDumpNotify*>(this);
  } else {
    return E_NOINTERFACE;
  }
  // One count covers all the interfaces, so it does not matter through which of them the caller
  // releases.
  AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TestFilter::EnumPins(IEnumPins** pins) {
  if (pins == nullptr) return E_POINTER;
  *pins = nullptr;
  Log("EnumPins");
  if (FAILED(enumPinsResult)) return enumPinsResult;
  // Recorded as a failure without returning: the same enumerator is still restarted and lent
  // again.
  if (pinEnum_.References() != 0) {
    ADD_FAILURE() << Name() << " EnumPins while its last enumerator is still held";
  }
  pinEnum_.Restart();
  *pins = &pinEnum_;
  pinEnum_.AddRef();
  return enumPinsResult;
}

HRESULT STDMETHODCALLTYPE TestFilter::Set(REFGUID propertySet, DWORD id, LPVOID instance,
                                          DWORD instanceLength, LPVOID data, DWORD dataLength) {
  if (!propertyRequest) return Unexpected("IKsPropertySet::Set");
  return propertyRequest(true, propertySet, id, static_cast<BYTE*>(instance), instanceLength,
                         static_cast<BYTE*>(data), dataLength);
}

HRESULT STDMETHODCALLTYPE TestFilter::Get(REFGUID propertySet, DWORD id, LPVOID instance,
                                          DWORD instanceLength, LPVOID data, DWORD dataLength,
                                          DWORD* returned) {
  if (!propertyRequest) return Unexpected("IKsPropertySet::Get");
  const HRESULT hr = propertyRequest(false, propertySet, id, static_cast<BYTE*>(instance),
                                     instanceLength, static_cast<BYTE*>(data), dataLength);
  // A successful get reports the full buffer length, however much the handler wrote; a failed one
  // reports 0.
  if (returned != nullptr) *returned = SUCCEEDED(hr) ? dataLength : 0;
  return hr;
}

HRESULT STDMETHODCALLTYPE TestFilter::SetNotifyWindow(HWND window) {
  Log("SetNotifyWindow");
  notifyWindows.push_back(window);
  return notifyMessageResult;
}
