// SPDX-License-Identifier: MIT
// DumpFilter: the sample dump filter, class kDumpFilterClsid. A renderer with one input pin that
// takes any media type and reports every sample buffer to the window given to
// IDumpNotify::SetNotifyWindow.
//
// SetNotifyWindow returns the message number RegisterWindowMessage("QuorlinDumpSample"), the same
// for every filter in the session (0xC000 to 0xFFFF). For each sample the filter sends that
// message to the window, with wParam the address of a copy of the sample's valid bytes and lParam
// their count, whatever it is (0, 39, 41, 4096...): the window decides what it handles. The copy
// stays readable until the window procedure returns. Samples are delivered in order from the
// filter's own thread (SampleDelivery) and accepted while paused or running. At most
// kDeliveryQueueLength wait for the window; beyond that the oldest is dropped and counted, and
// QuorlinDump.dll exports the count (dropped_samples_export.h) for a host's report. Stop drops
// what still waits and returns at once, without waiting for the window. The window may be
// changed, or set to null to drop samples, at any time.
//
// Free-threaded; see BaseFilter for locking and SampleDelivery for why teardown cannot hang.
#ifndef QUORLIN_FILTERS_DUMP_FILTER_H
#define QUORLIN_FILTERS_DUMP_FILTER_H

#include "base_filter.h"
#include "dump_input_pin.h"
#include "filter_contracts.h"
#include "sample_delivery.h"

inline constexpr wchar_t kDumpNotifyMessageName[] = L"QuorlinDumpSample";

class DumpFilter final : public WithInterface<BaseFilter, IDumpNotify> {
 public:
  static HRESULT Create(REFIID riid, void** object);

  // IDumpNotify
  HRESULT STDMETHODCALLTYPE SetNotifyWindow(HWND window) override;

  int PinCount() const override { return 1; }
  BasePin* PinAt(int index) override { return index == 0 ? &input_ : nullptr; }

 protected:
  HRESULT OnPause(FILTER_STATE from) override;
  HRESULT OnRun(REFERENCE_TIME start) override;
  HRESULT OnStop() override;

 private:
  friend ComObjectMaker;

  explicit DumpFilter(SampleDelivery* delivery);
  ~DumpFilter() override;

  SampleDelivery* delivery_;  // referenced; declared before the pin, which uses it
  DumpInputPin input_;
};

#endif
