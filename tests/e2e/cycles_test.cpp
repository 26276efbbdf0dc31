// Starting and stopping over and over, and loading and unloading the library, with keys
// flowing each time: the process holds no more kernel handles or USER objects afterwards than
// after the first round.
#include <gtest/gtest.h>

#include <cstdio>

#include "com_apartment.h"
#include "expected_samples.h"
#include "key_host.h"
#include "process_resources.h"
#include "remote_control_dll.h"
#include "simulator_script.h"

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
  std::printf("  %d rounds of start, one key, stop: %.0f ms each; %s\n", kStartStopCycles - 1,
              static_cast<double>(took) / (kStartStopCycles - 1), after.ToString().c_str());
  EXPECT_EQ(after, before) << "before: " << before.ToString() << "\nafter: " << after.ToString();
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
  std::printf("  %d loads, %d of them at another address; %s\n", kLoadUnloadCycles, relocated,
              after.ToString().c_str());
  EXPECT_EQ(after, before) << "before: " << before.ToString() << "\nafter: " << after.ToString();
}

}  // namespace
