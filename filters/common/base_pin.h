// SPDX-License-Identifier: MIT
// BasePin: the IPin parts that input and output pins share: name, direction, owning filter and
// the current connection (peer and media type). Reference counting goes to the filter, which
// holds the pin as a member. Connection state is guarded by the filter's lock (BaseFilter).
#ifndef QUORLIN_FILTERS_COMMON_BASE_PIN_H
#define QUORLIN_FILTERS_COMMON_BASE_PIN_H

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include "com_object.h"
#include "media_type.h"

class BaseFilter;

class BasePin : public ComInterfaces<BasePin, IPin> {
 public:
  BasePin(const BasePin&) = delete;
  BasePin& operator=(const BasePin&) = delete;

  // IUnknown: the filter's count
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IPin, the direction-neutral part
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // S_OK when the pin accepts the type, else a failure such as VFW_E_TYPE_NOT_ACCEPTED.
  virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) = 0;
  // The pin's types in order of preference: S_OK with *type set, VFW_S_NO_MORE_ITEMS past the last.
  virtual HRESULT GetMediaType(int index, MediaType* type) = 0;
  // Called by the filter, with its lock held, as it leaves and enters the stopped state.
  virtual HRESULT Activate() { return S_OK; }
  virtual void Deactivate() {}

  const wchar_t* Name() const { return name_; }
  bool IsConnected() const { return peer_ != nullptr; }

 protected:
  // `name` is a string that outlives the pin.
  BasePin(BaseFilter* filter, const wchar_t* name, PIN_DIRECTION direction);
  virtual ~BasePin() = default;

  friend ComInterfaces;
  // Interfaces beyond IPin; the result of QueryInterface.
  virtual HRESULT QueryOtherInterface(REFIID riid, void** object);
  // Disconnect calls it, with the filter lock held, before the peer is dropped.
  virtual void OnDisconnect() {}

  BaseFilter* filter_;
  const wchar_t* name_;
  const PIN_DIRECTION direction_;
  // The connection, under the filter lock.
  Microsoft::WRL::ComPtr<IPin> peer_;
  MediaType type_;
};

#endif
