// SPDX-License-Identifier: MIT
#include "start_stop_round.h"

#include <dshow.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include "filter_contracts.h"
#include "simulator_script.h"
#include "test_waits.h"

using Microsoft::WRL::ComPtr;

namespace {

// The platform objects that one start creates and releases, without the library: a graph
// manager, and the receiver category's enumeration and first device. Wine 8 keeps a handle of
// each of the three (an event of the graph manager, a registry key of the enumeration and of the
// device moniker).
void PlatformRound() {
  ComPtr<IGraphBuilder> graph;
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph));
  ComPtr<ICreateDevEnum> devices;
  CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&devices));
  ComPtr<IEnumMoniker> monikers;
  if (!devices || devices->CreateClassEnumerator(kReceiverDeviceCategory, &monikers, 0) != S_OK) {
    return;
  }
  ComPtr<IMoniker> moniker;
  ComPtr<IBaseFilter> receiver;
  if (monikers->Next(1, &moniker, nullptr) == S_OK) {
    moniker->BindToObject(nullptr, nullptr, IID_PPV_ARGS(&receiver));
  }
}

}  // namespace

std::string StreamingScript() {
  return CodeLine(0x00FF31CE) + CodeLine(0x00FF32CD) + CodeLine(0x00FF33CC);
}

void StartKeyStopRound(RemoteControlDll& library, KeyHost& host, int round) {
  host.Clear();
  HRESULT result = library.Init(host.Handle(), 0);
  ASSERT_TRUE(result == S_OK || result == S_FALSE) << "round " << round << ": " << std::hex << result;
  ASSERT_TRUE(host.PumpUntilKeys(1, kKeyMs)) << "round " << round << ": no key";
  EXPECT_EQ(host.Keys()[0], kStreamingFirstKey) << "round " << round;
  ASSERT_EQ(library.UnInit(), S_OK) << "round " << round;
  // A key the library posted before the stop may still be queued; it belongs to this round, not
  // to the next one. Nothing is posted after the stop, so the queue is drained at the mark.
  host.Mark();
  ASSERT_TRUE(host.PumpUntilMarked(kKeyMs)) << "round " << round;
}

long PlatformHandleGrowth(int rounds) {
  PlatformRound();
  const long before = static_cast<long>(MeasureProcessResources().handles);
  for (int round = 0; round < rounds; ++round) PlatformRound();
  return static_cast<long>(MeasureProcessResources().handles) - before;
}

void ExpectNoGrowth(const ProcessResources& before, const ProcessResources& after,
                    long platformHandles) {
  EXPECT_EQ(static_cast<long>(after.handles) - static_cast<long>(before.handles), platformHandles)
      << "handles: " << before.handles << " before, " << after.handles << " after, of which "
      << platformHandles << " the platform's own objects keep";
  EXPECT_EQ(after.userObjects, before.userObjects);
  EXPECT_EQ(after.windows, before.windows);
}
