// SPDX-License-Identifier: MIT
// Filter double, in the roles of the receiver device filter (with a register property set) and
// the sample dump filter (with IDumpNotify).
#ifndef QUORLIN_TESTS_GRAPH_DOUBLES_TEST_FILTER_H
#define QUORLIN_TESTS_GRAPH_DOUBLES_TEST_FILTER_H

#include <windows.h>
#include <dshow.h>

#include <functional>
#include <memory>
#include <vector>

#include "filter_contracts.h"
#include "test_object.h"
#include "test_pin.h"

class TestFilter final : public IBaseFilter,
                         public IKsPropertySet,
                         public IDumpNotify,
                         public RefCounted {
 public:
  explicit TestFilter(std::string name);

  // Adds a pin named "<filter>.<in|out><index>".
  TestPin& AddPin(PIN_DIRECTION direction);
  // Takes every pin away, before the test hands the filter out.
  void RemovePins();
  TestPin& Pin(size_t index) { return *pins_.at(index); }
  const TestPin& Pin(size_t index) const { return *pins_.at(index); }
  size_t PinCount() const { return pins_.size(); }
  const TestPinEnum& PinEnumerator() const { return pinEnum_; }

  // Interfaces offered beyond IBaseFilter. A refused QueryInterface answers the given result.
  bool offersPropertySet = false;
  HRESULT propertySetRefusal = E_NOINTERFACE;
  bool offersDumpNotify = false;
  HRESULT dumpNotifyRefusal = E_NOINTERFACE;

  HRESULT enumPinsResult = S_OK;
  // What SetNotifyWindow returns: the message number, or a failure.
  HRESULT notifyMessageResult = 0;
  std::vector<HWND> notifyWindows;

  // Property requests; without a handler each is an unexpected call. set is false for a get.
  using PropertyRequest = std::function<HRESULT(bool set, REFGUID propertySet, DWORD id,
                                                BYTE* instance, DWORD instanceLength, BYTE* data,
                                                DWORD dataLength)>;
  PropertyRequest propertyRequest;

  // IUnknown, for all three interfaces.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }
  // IPersist, IMediaFilter
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID*) override { return Unexpected("GetClassID"); }
  HRESULT STDMETHODCALLTYPE Stop() override { return Unexpected("Stop"); }
  HRESULT STDMETHODCALLTYPE Pause() override { return Unexpected("Pause"); }
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override { return Unexpected("Run"); }
  HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE*) override { return Unexpected("GetState"); }
  HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock*) override { return Unexpected("SetSyncSource"); }
  HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock**) override { return Unexpected("GetSyncSource"); }
  // IBaseFilter
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR, IPin**) override { return Unexpected("FindPin"); }
  HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO*) override { return Unexpected("QueryFilterInfo"); }
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph*, LPCWSTR) override {
    return Unexpected("JoinFilterGraph");
  }
  HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR*) override { return Unexpected("QueryVendorInfo"); }
  // IKsPropertySet
  HRESULT STDMETHODCALLTYPE Set(REFGUID propertySet, DWORD id, LPVOID instance, DWORD instanceLength,
                                LPVOID data, DWORD dataLength) override;
  HRESULT STDMETHODCALLTYPE Get(REFGUID propertySet, DWORD id, LPVOID instance, DWORD instanceLength,
                                LPVOID data, DWORD dataLength, DWORD* returned) override;
  HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID, DWORD, DWORD*) override {
    return Unexpected("QuerySupported");
  }
  // IDumpNotify
  HRESULT STDMETHODCALLTYPE SetNotifyWindow(HWND window) override;

 private:
  std::vector<std::unique_ptr<TestPin>> pins_;
  TestPinEnum pinEnum_;
  int inputs_ = 0;
  int outputs_ = 0;
};

#endif
