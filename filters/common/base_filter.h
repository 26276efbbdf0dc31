// SPDX-License-Identifier: MIT
// BaseFilter: IBaseFilter, with IMediaFilter and IPersist, for a filter whose pins are fixed
// members that live as long as it does. Pins forward their reference counting to the filter.
//
// State changes call the pins' Activate/Deactivate and the derived filter's hooks:
//   Stopped -> Paused: every pin's Activate, then OnPause(State_Stopped); on failure the pins are
//                      deactivated again and the filter stays stopped.
//   Running -> Paused: OnPause(State_Running).
//   Paused  -> Running: OnRun(start). Run from Stopped pauses first.
//   any     -> Stopped: every pin's Deactivate, then OnStop().
//
// Locking: FilterLock guards the state, the graph and clock, the name and every pin's connection,
// and is held through the hooks. Streaming threads never take it, so a hook may wait for them;
// a filter gives its streaming code a lock of its own. The lock is recursive on the thread that
// holds it.
//
// Derived classes stop their own threads in their destructors: the hooks are not called from
// here on destruction.
#ifndef QUORLIN_FILTERS_COMMON_BASE_FILTER_H
#define QUORLIN_FILTERS_COMMON_BASE_FILTER_H

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include "com_object.h"
#include "unique_any.h"

class BasePin;

class BaseFilter : public ComObject<BaseFilter, IBaseFilter, IMediaFilter, IPersist> {
 public:
  // IPersist
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
  // IMediaFilter
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
  HRESULT STDMETHODCALLTYPE GetState(DWORD milliseconds, FILTER_STATE* state) override;
  HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
  HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
  // IBaseFilter
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
  HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override;

  virtual int PinCount() const = 0;
  virtual BasePin* PinAt(int index) = 0;

  CRITICAL_SECTION* FilterLock() { return &lock_; }
  // Callers hold the filter lock, or accept a state that may change at once.
  FILTER_STATE State() const { return state_; }

 protected:
  explicit BaseFilter(REFCLSID clsid);
  virtual ~BaseFilter();

  friend ComObject;
  friend ComInterfaces;
  // Interfaces of the derived filter beyond IBaseFilter's; the result of QueryInterface.
  virtual HRESULT QueryOtherInterface(REFIID riid, void** object);
  virtual HRESULT OnPause(FILTER_STATE from) = 0;
  virtual HRESULT OnRun(REFERENCE_TIME start) = 0;
  virtual HRESULT OnStop() = 0;
  // GetState's result while paused: S_OK, or VFW_S_CANT_CUE for a live source.
  virtual HRESULT PausedStateResult() const { return S_OK; }

 private:
  void DeactivatePins();

  const CLSID clsid_;
  CRITICAL_SECTION lock_;
  FILTER_STATE state_ = State_Stopped;
  IFilterGraph* graph_ = nullptr;  // not referenced: the graph holds the filter
  WCHAR name_[MAX_FILTER_NAME] = {};
  Microsoft::WRL::ComPtr<IReferenceClock> clock_;
};

#endif
