// SPDX-License-Identifier: MIT
// Pin double and the enumerator over a filter's pins.
#ifndef QUORLIN_TESTS_GRAPH_DOUBLES_TEST_PIN_H
#define QUORLIN_TESTS_GRAPH_DOUBLES_TEST_PIN_H

#include <windows.h>
#include <dshow.h>

#include <memory>
#include <vector>

#include "test_object.h"

class TestPin final : public IPin, public RefCounted {
 public:
  // owner is not referenced except through QueryPinInfo, which adds a reference as pins do.
  TestPin(std::string name, IBaseFilter* owner, PIN_DIRECTION direction);

  // Injected behaviour.
  HRESULT queryPinInfoResult = S_OK;
  // ConnectedTo's answer while peer is null; real pins answer VFW_E_NOT_CONNECTED.
  HRESULT unconnectedResult = VFW_E_NOT_CONNECTED;
  // The pin this one is connected to, handed out with a reference by ConnectedTo.
  IPin* peer = nullptr;

  PIN_DIRECTION Direction() const { return direction_; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }
  // IPin
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
  HRESULT STDMETHODCALLTYPE Connect(IPin*, const AM_MEDIA_TYPE*) override { return Unexpected("Connect"); }
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override {
    return Unexpected("ReceiveConnection");
  }
  HRESULT STDMETHODCALLTYPE Disconnect() override { return Unexpected("Disconnect"); }
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE*) override {
    return Unexpected("ConnectionMediaType");
  }
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION*) override { return Unexpected("QueryDirection"); }
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR*) override { return Unexpected("QueryId"); }
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE*) override { return Unexpected("QueryAccept"); }
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes**) override { return Unexpected("EnumMediaTypes"); }
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override {
    return Unexpected("QueryInternalConnections");
  }
  HRESULT STDMETHODCALLTYPE EndOfStream() override { return Unexpected("EndOfStream"); }
  HRESULT STDMETHODCALLTYPE BeginFlush() override { return Unexpected("BeginFlush"); }
  HRESULT STDMETHODCALLTYPE EndFlush() override { return Unexpected("EndFlush"); }
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override {
    return Unexpected("NewSegment");
  }

 private:
  IBaseFilter* owner_;
  PIN_DIRECTION direction_;
};

// Yields a filter's pins in order, one reference each. The filter owns one enumerator and
// restarts it on every EnumPins.
class TestPinEnum final : public IEnumPins, public RefCounted {
 public:
  TestPinEnum(std::string name, const std::vector<std::unique_ptr<TestPin>>& pins)
      : RefCounted(std::move(name)), pins_(pins) {}

  void Restart() { position_ = 0; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }
  HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return Unexpected("Skip"); }
  HRESULT STDMETHODCALLTYPE Reset() override { return Unexpected("Reset"); }
  HRESULT STDMETHODCALLTYPE Clone(IEnumPins**) override { return Unexpected("Clone"); }

 private:
  const std::vector<std::unique_ptr<TestPin>>& pins_;
  size_t position_ = 0;
};

#endif
