// SPDX-License-Identifier: MIT
// MediaTypeEnumerator: IEnumMediaTypes over the types a BasePin offers (BasePin::GetMediaType).
// Holds a reference to the pin, and so to its filter. As Windows' own: Next without `fetched`
// takes a count of at most 1 (else E_INVALIDARG), and Skip past the end answers S_FALSE with the
// position at the end (where the pin enumerator keeps its position). Used by one thread at a time.
#ifndef QUORLIN_FILTERS_COMMON_MEDIA_TYPE_ENUMERATOR_H
#define QUORLIN_FILTERS_COMMON_MEDIA_TYPE_ENUMERATOR_H

#include <windows.h>
#include <dshow.h>

#include "com_object.h"

class BasePin;

class MediaTypeEnumerator final : public ComObject<MediaTypeEnumerator, IEnumMediaTypes> {
 public:
  static HRESULT Create(BasePin* pin, int position, IEnumMediaTypes** enumerator);

  HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** enumerator) override;

 private:
  friend ComObject;
  friend ComObjectMaker;

  MediaTypeEnumerator(BasePin* pin, int position);
  ~MediaTypeEnumerator();

  BasePin* pin_;  // referenced
  int position_;
};

#endif
