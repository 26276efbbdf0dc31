// PinEnumerator: IEnumPins over a BaseFilter's fixed pins. Holds a reference to the filter.
// Each enumerator is used by one thread at a time, as COM enumerators are.
#ifndef QUORLIN_FILTERS_COMMON_PIN_ENUMERATOR_H
#define QUORLIN_FILTERS_COMMON_PIN_ENUMERATOR_H

#include <windows.h>
#include <dshow.h>

#include "module_lock.h"

class BaseFilter;

class PinEnumerator final : public IEnumPins {
 public:
  static HRESULT Create(BaseFilter* filter, int position, IEnumPins** enumerator);

  PinEnumerator(const PinEnumerator&) = delete;
  PinEnumerator& operator=(const PinEnumerator&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumPins** enumerator) override;

 private:
  PinEnumerator(BaseFilter* filter, int position);
  ~PinEnumerator();

  ModuleReference module_;
  LONG refs_ = 1;
  BaseFilter* filter_;  // referenced
  int position_;
};

#endif
