// SPDX-License-Identifier: MIT
#include "base_filter.h"

#include <cwchar>

#include "base_pin.h"
#include "pin_enumerator.h"

// Runs a filter's state machine under one lock and answers queries about its clock, name and pins.
// Pause and Run call the pins and the derived hooks first and write state_ only after they
// succeed, so a failure leaves the last state reached. Stop writes State_Stopped whatever its hook
// returns, and passes that result on. The pins come from the derived class through PinCount and
// PinAt.
BaseFilter::BaseFilter(REFCLSID clsid) : clsid_(clsid) { InitializeCriticalSection(&lock_); }

BaseFilter::~BaseFilter() { DeleteCriticalSection(&lock_); }

HRESULT BaseFilter::QueryOtherInterface(REFIID riid, void** object) {
  return ComInterfaces::QueryOtherInterface(riid, object);
}

HRESULT BaseFilter::GetClassID(CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

// Reaches every pin, even one whose Activate failed or was not called, so a pin's Deactivate must
// tolerate that.
void BaseFilter::DeactivatePins() {
  for (int i = 0; i < PinCount(); ++i) PinAt(i)->Deactivate();
}

HRESULT BaseFilter::Stop() {
  const auto hold = win32::EnterCritical(&lock_);
  if (state_ == State_Stopped) return S_OK;
  DeactivatePins();
  const HRESULT hr = OnStop();
  state_ = State_Stopped;
  return hr;
}

HRESULT BaseFilter::Pause() {
  const auto hold = win32::EnterCritical(&lock_);
  if (state_ == State_Paused) return S_OK;
  const FILTER_STATE from = state_;
  if (from == State_Stopped) {
    for (int i = 0; i < PinCount(); ++i) {
      const HRESULT hr = PinAt(i)->Activate();
      if (FAILED(hr)) {
        DeactivatePins();
        return hr;
      }
    }
  }
  const HRESULT hr = OnPause(from);
  if (FAILED(hr)) {
    // Coming from Running, the pins stay active and state_ stays State_Running.
    if (from == State_Stopped) DeactivatePins();
    return hr;
  }
  state_ = State_Paused;
  return S_OK;
}

HRESULT BaseFilter::Run(REFERENCE_TIME start) {
  const auto hold = win32::EnterCritical(&lock_);
  if (state_ == State_Running) return S_OK;
  if (state_ == State_Stopped) {
    // Pause enters the lock again, which a critical section allows its owning thread. If OnRun
    // then fails, the filter stays paused rather than going back to stopped.
    const HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  const HRESULT hr = OnRun(start);
  if (FAILED(hr)) return hr;
  state_ = State_Running;
  return S_OK;
}

HRESULT BaseFilter::GetState(DWORD, FILTER_STATE* state) {
  if (state == nullptr) return E_POINTER;
  const auto hold = win32::EnterCritical(&lock_);
  *state = state_;
  return state_ == State_Paused ? PausedStateResult() : S_OK;
}

HRESULT BaseFilter::SetSyncSource(IReferenceClock* clock) {
  const auto hold = win32::EnterCritical(&lock_);
  clock_ = clock;
  return S_OK;
}

HRESULT BaseFilter::GetSyncSource(IReferenceClock** clock) {
  if (clock == nullptr) return E_POINTER;
  const auto hold = win32::EnterCritical(&lock_);
  *clock = clock_.Get();
  // The caller must release this reference. With no clock set, it gets null and S_OK.
  if (*clock != nullptr) (*clock)->AddRef();
  return S_OK;
}

HRESULT BaseFilter::EnumPins(IEnumPins** pins) { return PinEnumerator::Create(this, 0, pins); }

HRESULT BaseFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (id == nullptr || pin == nullptr) return E_POINTER;
  for (int i = 0; i < PinCount(); ++i) {
    BasePin* candidate = PinAt(i);
    if (std::wcscmp(candidate->Name(), id) == 0) {
      candidate->AddRef();
      *pin = candidate;
      return S_OK;
    }
  }
  *pin = nullptr;
  return VFW_E_NOT_FOUND;
}

HRESULT BaseFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (info == nullptr) return E_POINTER;
  const auto hold = win32::EnterCritical(&lock_);
  std::wmemcpy(info->achName, name_, MAX_FILTER_NAME);
  info->pGraph = graph_;
  if (graph_ != nullptr) graph_->AddRef();
  return S_OK;
}

HRESULT BaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  const auto hold = win32::EnterCritical(&lock_);
  graph_ = graph;
  size_t length = 0;
  if (name != nullptr) {
    // Leaves room for the terminator: with MAX_FILTER_NAME at 128, a 200-character name keeps its
    // first 127. A null name gives an empty one.
    for (; length + 1 < MAX_FILTER_NAME && name[length] != L'\0'; ++length) name_[length] = name[length];
  }
  name_[length] = L'\0';
  return S_OK;
}

HRESULT BaseFilter::QueryVendorInfo(LPWSTR* info) {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  return E_NOTIMPL;
}
