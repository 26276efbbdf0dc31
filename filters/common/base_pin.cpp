// SPDX-License-Identifier: MIT
#include "base_pin.h"

#include <cstring>
#include <cwchar>

#include "base_filter.h"
#include "media_type_enumerator.h"

// Keeps the part of a pin's connection that does not depend on direction and reports it to
// callers. A non-null peer_ marks the pin as connected, and Disconnect clears it together with
// type_. Disconnect and the connection queries take the filter's lock, while name and direction
// are fixed at construction and read without it.
BasePin::BasePin(BaseFilter* filter, const wchar_t* name, PIN_DIRECTION direction)
    : filter_(filter), name_(name), direction_(direction) {}

HRESULT BasePin::QueryOtherInterface(REFIID riid, void** object) {
  return ComInterfaces::QueryOtherInterface(riid, object);
}

ULONG BasePin::AddRef() { return filter_->AddRef(); }

ULONG BasePin::Release() { return filter_->Release(); }

HRESULT BasePin::Disconnect() {
  const auto hold = win32::EnterCritical(filter_->FilterLock());
  if (filter_->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (peer_ == nullptr) return S_FALSE;
  OnDisconnect();
  peer_.Reset();
  type_.Clear();
  return S_OK;
}

HRESULT BasePin::ConnectedTo(IPin** pin) {
  if (pin == nullptr) return E_POINTER;
  const auto hold = win32::EnterCritical(filter_->FilterLock());
  *pin = peer_.Get();
  if (*pin == nullptr) return VFW_E_NOT_CONNECTED;
  (*pin)->AddRef();
  return S_OK;
}

HRESULT BasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  const auto hold = win32::EnterCritical(filter_->FilterLock());
  if (peer_ == nullptr) {
    // Cleared so that the caller has no stray format pointer to free after the failure.
    std::memset(type, 0, sizeof(*type));
    return VFW_E_NOT_CONNECTED;
  }
  return type_.CopyTo(type);
}

HRESULT BasePin::QueryPinInfo(PIN_INFO* info) {
  if (info == nullptr) return E_POINTER;
  info->pFilter = filter_;
  // The reference behind pFilter is the caller's to release.
  filter_->AddRef();
  size_t length = 0;
  for (; length + 1 < MAX_PIN_NAME && name_[length] != L'\0'; ++length) info->achName[length] = name_[length];
  info->achName[length] = L'\0';
  info->dir = direction_;
  return S_OK;
}

HRESULT BasePin::QueryDirection(PIN_DIRECTION* direction) {
  if (direction == nullptr) return E_POINTER;
  *direction = direction_;
  return S_OK;
}

HRESULT BasePin::QueryId(LPWSTR* id) {
  if (id == nullptr) return E_POINTER;
  // Counts the terminator: a name of two characters takes (2 + 1) * 2 = 6 bytes. The caller frees
  // the copy with CoTaskMemFree.
  const size_t bytes = (std::wcslen(name_) + 1) * sizeof(wchar_t);
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*id == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*id, name_, bytes);
  return S_OK;
}

HRESULT BasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  // Every result but S_OK, failures included, becomes S_FALSE, so the caller gets a plain yes or
  // no.
  return CheckMediaType(*type) == S_OK ? S_OK : S_FALSE;
}

HRESULT BasePin::EnumMediaTypes(IEnumMediaTypes** types) { return MediaTypeEnumerator::Create(this, 0, types); }

// Callers take E_NOTIMPL to mean that every input pin connects to every output pin.
HRESULT BasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

HRESULT BasePin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }
