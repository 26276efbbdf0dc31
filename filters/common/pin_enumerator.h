// SPDX-License-Identifier: MIT
// PinEnumerator: IEnumPins over a BaseFilter's fixed pins. Holds a reference to the filter.
// As Windows' own: Next without `fetched` takes a count of at most 1 (else E_INVALIDARG), and
// Skip past the end answers S_FALSE and leaves the position where it was (the media type
// enumerator moves to the end instead; Windows' two differ so).
// Each enumerator is used by one thread at a time, as COM enumerators are.
#ifndef QUORLIN_FILTERS_COMMON_PIN_ENUMERATOR_H
#define QUORLIN_FILTERS_COMMON_PIN_ENUMERATOR_H

#include <windows.h>
#include <dshow.h>

#include "com_object.h"

class BaseFilter;

class PinEnumerator final : public ComObject<PinEnumerator, IEnumPins> {
 public:
  static HRESULT Create(BaseFilter* filter, int position, IEnumPins** enumerator);

  HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumPins** enumerator) override;

 private:
  friend ComObject;
  friend ComObjectMaker;

  PinEnumerator(BaseFilter* filter, int position);
  ~PinEnumerator();

  BaseFilter* filter_;  // referenced
  int position_;
};

#endif
