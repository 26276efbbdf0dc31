// SPDX-License-Identifier: MIT
// MediaType: an AM_MEDIA_TYPE that owns its format block (CoTaskMem, as DirectShow requires of
// every type it passes on) and its pUnk reference. Plus the media type helpers the pins share.
// Not thread-safe; pins guard theirs with the filter lock.
#ifndef QUORLIN_FILTERS_COMMON_MEDIA_TYPE_H
#define QUORLIN_FILTERS_COMMON_MEDIA_TYPE_H

#include <windows.h>
#include <dshow.h>

class MediaType {
 public:
  MediaType();
  ~MediaType();
  MediaType(const MediaType&) = delete;
  MediaType& operator=(const MediaType&) = delete;

  // A deep copy of `source`; on failure this type is left empty.
  HRESULT Set(const AM_MEDIA_TYPE& source);
  void Clear();

  const AM_MEDIA_TYPE& Get() const { return type_; }
  // A deep copy into a caller's structure, which then owns it (ConnectionMediaType).
  HRESULT CopyTo(AM_MEDIA_TYPE* target) const;
  // A deep copy in CoTaskMem, as IEnumMediaTypes::Next hands types out.
  HRESULT CreateTaskMemCopy(AM_MEDIA_TYPE** copy) const;

 private:
  AM_MEDIA_TYPE type_;
};

// Frees the format block and pUnk of a type and zeroes it.
void FreeMediaTypeContents(AM_MEDIA_TYPE& type);
// Frees a type that IEnumMediaTypes::Next returned.
void DeleteTaskMemMediaType(AM_MEDIA_TYPE* type);

// Whether `type` is one of the types `pattern` stands for: GUID_NULL major type, subtype or
// format type in the pattern matches any, and a pattern's format block must equal the type's.
bool MediaTypeMatches(const AM_MEDIA_TYPE& pattern, const AM_MEDIA_TYPE& type);

#endif
