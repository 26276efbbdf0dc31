// Starting and stopping over and over, and loading and unloading the library, with keys
// flowing each time: the process holds no more kernel handles or USER objects afterwards than
// after the first round, apart from what the platform's own objects keep.
#include <gtest/gtest.h>
#include <dshow.h>
#include <wrl/client.h>

#include <cstdio>

#include "com_apartment.h"
#include "expected_samples.h"
#include "key_host.h"
#include "process_resources.h"
#include "remote_control_dll.h"
#include "simulator_script.h"
#include "graph/filter_contracts.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr int kStartStopCycles = 50;
constexpr int kLoadUnloadCycles = 20;
constexpr DWORD kKeyMs = 5000;
constexpr DWORD kSettleMs = 200;

// Three codes, so that buffers are still coming when each round stops after the first key.
std::string Stream() { return CodeLine(0x00FF31CE) + CodeLine(0x00FF32CD) + CodeLine(0x00FF33CC); }

// One round: start, take one key, stop while the stream goes on.
void Round(RemoteControlDll& library, KeyHost& host, int round) {
  host.Clear();
  HRESULT result = library.Init(host.Handle(), 0);
  ASSERT_TRUE(result == S_OK || result == S_FALSE) << "round " << round << ": " << std::hex << result;
  ASSERT_TRUE(host.PumpUntilKeys(1, kKeyMs)) << "round " << round << ": no key";
  EXPECT_EQ(host.Keys()[0], 0x31) << "round " << round;
  ASSERT_EQ(library.UnInit(), S_OK) << "round " << round;
  // A key the library posted before the stop may still be queued; it belongs to this round, not
  // to the next one. Nothing is posted after the stop, so the queue is drained at the mark.
  host.Mark();
  ASSERT_TRUE(host.PumpUntilMarked(kKeyMs)) << "round " << round;
}

// The platform objects that one start creates and releases, without the library: a graph
// manager, and the receiver category's enumeration and first device. Wine 8 keeps a handle of
// each of the three (an event of the graph manager, a registry key of the enumeration and of the
// device moniker), so it is their growth over the same rounds that the library may show, and on
// Windows none.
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

class Cycles : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(com_.Result());
    ASSERT_NE(host_.Handle(), nullptr);
  }

  ProcessResources Settled() {
    host_.PumpFor(kSettleMs);
    return MeasureProcessResources();
  }

  ComApartment com_;
  KeyHost host_;
  SimulatorScript script_{Stream()};
};

TEST_F(Cycles, StartStopLeavesNothingBehind) {
  RemoteControlDll library;
  ASSERT_TRUE(library.Loaded());
  // The first round loads what stays loaded: the filters, Wine's DirectShow, their classes.
  Round(library, host_, 0);
  ASSERT_FALSE(HasFatalFailure());
  const ProcessResources before = Settled();

  ULONGLONG start = GetTickCount64();
  for (int round = 1; round < kStartStopCycles && !HasFatalFailure(); ++round) {
    Round(library, host_, round);
  }
  ULONGLONG took = GetTickCount64() - start;
  const ProcessResources after = Settled();
  const long platform = PlatformHandleGrowth(kStartStopCycles - 1);
  std::printf("  %d rounds of start, one key, stop: %.0f ms each; %s; platform keeps %ld\n",
              kStartStopCycles - 1, static_cast<double>(took) / (kStartStopCycles - 1),
              after.ToString().c_str(), platform);
  ExpectNoGrowth(before, after, platform);
}

// Loads at the address the library last had, or, every other round, with that address taken,
// so that it is also loaded elsewhere while its window class from before is still registered.
TEST_F(Cycles, LoadUnloadLeavesNothingBehind) {
  ProcessResources before;
  void* lastBase = nullptr;
  int relocated = 0;
  for (int round = 0; round < kLoadUnloadCycles && !HasFatalFailure(); ++round) {
    void* blocker = nullptr;
    if (round % 2 == 1 && lastBase != nullptr) {
      blocker = VirtualAlloc(lastBase, 1, MEM_RESERVE, PAGE_NOACCESS);
    }
    {
      RemoteControlDll library;
      if (blocker != nullptr) VirtualFree(blocker, 0, MEM_RELEASE);
      ASSERT_TRUE(library.Loaded()) << "round " << round << ": error " << GetLastError();
      if (blocker != nullptr && library.Module() != lastBase) ++relocated;
      lastBase = library.Module();
      Round(library, host_, round);
    }
    if (round == 0) before = Settled();
  }
  const ProcessResources after = Settled();
  const long platform = PlatformHandleGrowth(kLoadUnloadCycles - 1);
  std::printf("  %d loads, %d of them at another address; %s; platform keeps %ld\n",
              kLoadUnloadCycles, relocated, after.ToString().c_str(), platform);
  ExpectNoGrowth(before, after, platform);
}

}  // namespace
