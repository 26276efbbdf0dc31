// SPDX-License-Identifier: MIT
// The whole road of a remote-control code under Wine: the receiver simulator's streaming thread,
// Wine's graph manager and allocator, the dump filter's message, the library's window procedure
// and re-arm, and WM_REMOTE_KEY at the host window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fixed_interface.h"
#include "expected_samples.h"
#include "key_host.h"
#include "test_waits.h"
#include "remote_control_dll.h"
#include "simulator_script.h"
#include "unique_apartment.h"

namespace {

// A message's time comes from Wine's server clock, which may be a millisecond ahead.
constexpr DWORD kMessageClockSlackMs = 1;
// The re-arm's pause, the device's 100 ms: written here, never taken from the library.
constexpr DWORD kPauseMs = fixed::kReArmPauseMs;

class EndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(com_.result());
    ASSERT_NE(host_.Handle(), nullptr);
    ASSERT_TRUE(library_.Loaded()) << "QuorlinPCIRC.dll not found beside the test";
  }

  win32::unique_apartment com_{COINIT_APARTMENTTHREADED};
  KeyHost host_;
  RemoteControlDll library_;
};

std::vector<uint8_t> Slice(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size, 0);
  return bytes;
}

std::vector<uint8_t> ThirtyOnePulses() {
  SampleBuilder builder;
  builder.Zeros(3).Pulses(31, 6);
  return builder.Bytes();
}

struct ScriptCase {
  const char* name;
  std::string script;
  std::vector<uint8_t> keys;
  size_t buffers;  // buffers the script delivers, for the time allowed
};

std::vector<ScriptCase> ScriptCases() {
  const std::vector<uint8_t> a55a = CodeSamples(0xA55A3CC3);
  return {
      {"CodesInOrder",
       CodeLine(0xA55A3CC3) + CodeLine(0x00FF01FE) + CodeLine(0x12345678) + CodeLine(0x00000000) +
           CodeLine(0xFFFFFEFF),
       {0x3C, 0x01, 0x56, 0x00, 0xFE}, 5},
      {"RepeatedCodeArrivesEachTime", CodeLine(0x20DF10EF) + CodeLine(0x20DF10EF) +
                                          CodeLine(0x20DF10EF),
       {0x10, 0x10, 0x10}, 3},
      {"WaitsBetweenCodes", CodeLine(0x1111AA11) + WaitLine(300) + CodeLine(0x2222BB22) +
                                WaitLine(50) + CodeLine(0x3333CC33),
       {0xAA, 0xBB, 0xCC}, 4},
      // Each holds a whole code in its first bytes; only the length makes it no buffer.
      {"WrongLengthsPostNothing",
       RawLine(Slice(a55a, 39)) + RawLine(Slice(a55a, 41)) + RawLine({}) + RawLine(Slice(a55a, 1)) +
           CodeLine(0x00FF02FD),
       {0x02}, 5},
      {"ThirtyOnePulsesPostNothing", RawLine(ThirtyOnePulses()) + CodeLine(0x00FF03FC), {0x03}, 2},
      {"AllOnesPostNothing",
       RawLine(std::vector<uint8_t>(40, 0xFF)) + CodeLine(0xFFFFFFFF) + CodeLine(0x00FF04FB),
       {0x04}, 3},
      {"RawCodeBufferIsAKey", RawLine(a55a), {0x3C}, 1},
      {"BadBuffersBetweenKeys",
       CodeLine(0x00FF05FA) + RawLine(Slice(a55a, 39)) + CodeLine(0x00FF06F9) +
           RawLine(std::vector<uint8_t>(40, 0)) + RawLine(ThirtyOnePulses()) + CodeLine(0x00FF07F8),
       {0x05, 0x06, 0x07}, 6},
  };
}

class ScriptedKeys : public EndToEnd, public testing::WithParamInterface<ScriptCase> {};

TEST_P(ScriptedKeys, ArriveInOrderOnceEach) {
  const ScriptCase& test = GetParam();
  SimulatorScript script(test.script);
  ULONGLONG start = GetTickCount64();
  HRESULT result = library_.Init(host_.Handle(), 0);
  ULONGLONG initMs = GetTickCount64() - start;
  ASSERT_TRUE(result == S_OK || result == S_FALSE) << std::hex << result;

  host_.PumpUntilKeys(test.keys.size(),
                      kStartMs + kPerBufferMs * static_cast<DWORD>(test.buffers));
  host_.PumpFor(kQuietMs);
  EXPECT_EQ(host_.Keys(), test.keys);
  for (const ReceivedKey& received : host_.Received()) {
    EXPECT_EQ(received.wParam, 0u);
    EXPECT_EQ(received.lParam, received.key) << "lParam is the key byte alone";
  }
  // Each buffer's re-arm holds the host thread for the whole pause before its key is posted.
  for (size_t i = 1; i < host_.Received().size(); ++i) {
    EXPECT_GE(host_.Received()[i].postedAt - host_.Received()[i - 1].postedAt,
              kPauseMs - kMessageClockSlackMs)
        << "keys " << i - 1 << " and " << i;
  }
  EXPECT_EQ(library_.UnInit(), S_OK);

  if (host_.Received().size() >= 2) {
    double perKey = static_cast<double>(host_.Received().back().tick - host_.Received().front().tick) /
                    static_cast<double>(host_.Received().size() - 1);
    std::printf("  InitRemoteControl %llu ms; first key %llu ms after it; %.0f ms per buffer then\n",
                initMs, host_.Received().front().tick - start, perKey);
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptedKeys, testing::ValuesIn(ScriptCases()),
                         [](const testing::TestParamInfo<ScriptCase>& test) {
                           return std::string(test.param.name);
                         });

// A stream long enough that buffers are still coming when it is stopped.
std::string LongStream() {
  std::string script;
  for (uint32_t i = 0; i < 200; ++i) script += CodeLine(0x00FF0000u | (i & 0xFF) << 8 | (~i & 0xFF));
  return script;
}

struct StopCase {
  const char* name;
  DWORD stallMs;  // the host thread does not pump for this long before stopping
};

class StopWhileStreaming : public EndToEnd, public testing::WithParamInterface<StopCase> {};

TEST_P(StopWhileStreaming, ReturnsPromptlyAndNothingArrivesAfter) {
  SimulatorScript script(LongStream());
  HRESULT result = library_.Init(host_.Handle(), 0);
  ASSERT_TRUE(result == S_OK || result == S_FALSE) << std::hex << result;
  ASSERT_TRUE(host_.PumpUntilKeys(3, kStartMs + 3 * kPerBufferMs));
  // A delivery is under way now: the simulator emits its next buffer as soon as it is re-armed.
  Sleep(GetParam().stallMs);
  host_.Mark();

  ULONGLONG start = GetTickCount64();
  EXPECT_EQ(library_.UnInit(), S_OK);
  ULONGLONG took = GetTickCount64() - start;
  std::printf("  UnInitRemoteControl took %llu ms\n", took);
  // Stopping waits for no more than the buffer in hand; two seconds is a hang.
  EXPECT_LT(took, 2000u);

  host_.PumpFor(kQuietMs);
  ASSERT_TRUE(host_.Marked());
  EXPECT_EQ(host_.Received().size(), host_.KeysBeforeMark())
      << "keys were posted after UnInitRemoteControl was called";
}

INSTANTIATE_TEST_SUITE_P(Stalls, StopWhileStreaming,
                         testing::Values(StopCase{"RightAfterAKey", 0},
                                         StopCase{"DuringADelivery", 50},
                                         StopCase{"WithDeliveriesWaiting", 400}),
                         [](const testing::TestParamInfo<StopCase>& test) {
                           return std::string(test.param.name);
                         });

TEST_F(EndToEnd, SecondInitReplacesTheFirstGraph) {
  // The pause keeps the first graph from delivering before it is replaced.
  SimulatorScript script(WaitLine(300) + CodeLine(0x00FF11EE) + CodeLine(0x00FF22DD));
  KeyHost first;
  HRESULT result = library_.Init(first.Handle(), 0);
  ASSERT_TRUE(result == S_OK || result == S_FALSE) << std::hex << result;
  result = library_.Init(host_.Handle(), 0);
  ASSERT_TRUE(result == S_OK || result == S_FALSE) << std::hex << result;

  host_.PumpUntilKeys(2, kStartMs + 3 * kPerBufferMs);
  host_.PumpFor(kQuietMs);
  EXPECT_EQ(host_.Keys(), (std::vector<uint8_t>{0x11, 0x22}));
  EXPECT_TRUE(first.Received().empty()) << "the window given last is the one used";
  EXPECT_EQ(library_.UnInit(), S_OK);
}

TEST_F(EndToEnd, SecondInitWhileKeysFlowRestartsTheScript) {
  SimulatorScript script(CodeLine(0x00FF11EE) + CodeLine(0x00FF22DD) + CodeLine(0x00FF33CC));
  KeyHost first;
  HRESULT result = library_.Init(first.Handle(), 0);
  ASSERT_TRUE(result == S_OK || result == S_FALSE) << std::hex << result;
  ASSERT_TRUE(first.PumpUntilKeys(1, kStartMs + kPerBufferMs));
  first.Mark();

  result = library_.Init(host_.Handle(), 0);
  ASSERT_TRUE(result == S_OK || result == S_FALSE) << std::hex << result;
  host_.PumpUntilKeys(3, kStartMs + 3 * kPerBufferMs);
  host_.PumpFor(kQuietMs);
  EXPECT_EQ(host_.Keys(), (std::vector<uint8_t>{0x11, 0x22, 0x33}));
  ASSERT_TRUE(first.Marked());
  EXPECT_EQ(first.Received().size(), first.KeysBeforeMark())
      << "the first graph delivered after the second start";
  // What the first graph delivered before it was replaced came in the script's order.
  const std::vector<uint8_t> scripted = {0x11, 0x22, 0x33};
  const std::vector<uint8_t> fromFirst = first.Keys();
  ASSERT_LE(fromFirst.size(), scripted.size());
  EXPECT_TRUE(std::equal(fromFirst.begin(), fromFirst.end(), scripted.begin()));
  EXPECT_EQ(library_.UnInit(), S_OK);
}

TEST_F(EndToEnd, UnInitAfterUnInitIsHarmless) {
  SimulatorScript script(CodeLine(0x00FF44BB));
  HRESULT result = library_.Init(host_.Handle(), 0);
  ASSERT_TRUE(result == S_OK || result == S_FALSE) << std::hex << result;
  ASSERT_TRUE(host_.PumpUntilKeys(1, kStartMs + kPerBufferMs));
  EXPECT_EQ(library_.UnInit(), S_OK);
  EXPECT_EQ(library_.UnInit(), S_OK);
  host_.PumpFor(kQuietMs);
  EXPECT_EQ(host_.Keys(), (std::vector<uint8_t>{0x44}));
}

}  // namespace
