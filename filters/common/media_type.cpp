// SPDX-License-Identifier: MIT
#include "media_type.h"

#include <cstring>

namespace {

// Deep-copies, frees and compares AM_MEDIA_TYPE structures. DeepCopy does the copying for
// MediaType's Set, CopyTo and CreateTaskMemCopy, and FreeMediaTypeContents undoes it, releasing
// the format block and the pUnk reference a copy owns. DeepCopy overwrites its target without
// freeing it, so Set clears first and the target must own nothing. pUnk gets its reference only
// after the allocation has succeeded, so the failure path can zero the target with nothing to
// release.
HRESULT DeepCopy(const AM_MEDIA_TYPE& source, AM_MEDIA_TYPE* target) {
  *target = source;
  target->pbFormat = nullptr;
  target->cbFormat = 0;
  if (source.cbFormat != 0 && source.pbFormat != nullptr) {
    target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source.cbFormat));
    if (target->pbFormat == nullptr) {
      std::memset(target, 0, sizeof(*target));
      return E_OUTOFMEMORY;
    }
    std::memcpy(target->pbFormat, source.pbFormat, source.cbFormat);
    target->cbFormat = source.cbFormat;
  }
  if (target->pUnk != nullptr) target->pUnk->AddRef();
  return S_OK;
}

}  // namespace

MediaType::MediaType() { std::memset(&type_, 0, sizeof(type_)); }

MediaType::~MediaType() { Clear(); }

HRESULT MediaType::Set(const AM_MEDIA_TYPE& source) {
  // `source` must not be this object's own type, which is zeroed here before the copy is made.
  Clear();
  return DeepCopy(source, &type_);
}

void MediaType::Clear() { FreeMediaTypeContents(type_); }

HRESULT MediaType::CopyTo(AM_MEDIA_TYPE* target) const {
  if (target == nullptr) return E_POINTER;
  return DeepCopy(type_, target);
}

HRESULT MediaType::CreateTaskMemCopy(AM_MEDIA_TYPE** copy) const {
  *copy = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (*copy == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = DeepCopy(type_, *copy);
  // DeepCopy has left the structure zeroed, so only its own memory needs freeing.
  if (FAILED(hr)) {
    CoTaskMemFree(*copy);
    *copy = nullptr;
  }
  return hr;
}

void FreeMediaTypeContents(AM_MEDIA_TYPE& type) {
  if (type.pbFormat != nullptr) CoTaskMemFree(type.pbFormat);
  if (type.pUnk != nullptr) type.pUnk->Release();
  // Zeroing drops the freed pointers, so a second call finds nothing to free.
  std::memset(&type, 0, sizeof(type));
}

void DeleteTaskMemMediaType(AM_MEDIA_TYPE* type) {
  if (type == nullptr) return;
  FreeMediaTypeContents(*type);
  CoTaskMemFree(type);
}

bool MediaTypeMatches(const AM_MEDIA_TYPE& pattern, const AM_MEDIA_TYPE& type) {
  if (!IsEqualGUID(pattern.majortype, GUID_NULL) && !IsEqualGUID(pattern.majortype, type.majortype)) return false;
  if (!IsEqualGUID(pattern.subtype, GUID_NULL) && !IsEqualGUID(pattern.subtype, type.subtype)) return false;
  // A pattern without a format type matches whatever the format block holds; blocks are compared
  // only past this point.
  if (IsEqualGUID(pattern.formattype, GUID_NULL)) return true;
  if (!IsEqualGUID(pattern.formattype, type.formattype)) return false;
  if (pattern.cbFormat != type.cbFormat) return false;
  return pattern.cbFormat == 0 || (pattern.pbFormat != nullptr && type.pbFormat != nullptr &&
                                   std::memcmp(pattern.pbFormat, type.pbFormat, pattern.cbFormat) == 0);
}
