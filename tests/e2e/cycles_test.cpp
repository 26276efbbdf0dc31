// SPDX-License-Identifier: MIT
// Loading and unloading the library over and over, with keys flowing each time: the process
// holds no more kernel handles or USER objects afterwards than after the first round, apart from
// what the platform's own objects keep. (Start and stop rounds: hostile_host_test.cpp.)
#include <gtest/gtest.h>

#include <cstdio>

#include "simulator_script.h"
#include "start_stop_round.h"
#include "unique_apartment.h"

namespace {

constexpr int kLoadUnloadCycles = 20;
constexpr DWORD kSettleMs = 200;

class Cycles : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(com_.result());
    ASSERT_NE(host_.Handle(), nullptr);
  }

  ProcessResources Settled() {
    host_.PumpFor(kSettleMs);
    return MeasureProcessResources();
  }

  win32::unique_apartment com_{COINIT_APARTMENTTHREADED};
  KeyHost host_;
  SimulatorScript script_{StreamingScript()};
};

// Loads at the address the library last had, or, every other round, with that address taken,
// so that it is also loaded elsewhere.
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
      StartKeyStopRound(library, host_, round);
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
