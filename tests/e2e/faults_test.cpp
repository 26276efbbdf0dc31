// SPDX-License-Identifier: MIT
// Faults on the whole road of a code under Wine: register requests that the receiver simulator
// fails, and buffers of the wrong length, while the library streams from the real filters.
//
// What the receiver got is read from the receiver itself (ReceiverTap): its register values,
// seeded by the test with values of its own before the first buffer, and its arm state, which
// only the full sequence of writes restores (clear the arm bit of 0xE0, set it, set the arm bit
// of 0x2C). A receiver that is not re-armed sends no further buffer, so a fault that leaves it
// disarmed shows as a stream that stops, until the test re-arms it. The pause is read off the
// window procedure's run time on the notification (NotificationWatch).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fixed_interface.h"
#include "capture_graph_host.h"
#include "key_host.h"
#include "test_waits.h"
#include "notification_watch.h"
#include "receiver_tap.h"
#include "remote_control_dll.h"
#include "simulator_script.h"
#include "unique_apartment.h"

namespace {

// The re-arm's pause, the device's 100 ms: written here, never taken from the library.
constexpr double kPauseMs = fixed::kReArmPauseMs;
constexpr DWORD kControlRegister = fixed::kControlRegister;
constexpr DWORD kControlSelector = fixed::kControlSelector;
constexpr DWORD kControlArmBit = fixed::kControlArmBit;
constexpr DWORD kStatusRegister = fixed::kStatusRegister;
constexpr DWORD kStatusSelector = fixed::kStatusSelector;
constexpr DWORD kStatusArmBit = fixed::kStatusArmBit;

// Seeded before the first buffer: the arm bit of 0xE0 clear, so that both writes the re-arm makes
// to it show, and upper bytes of the test's own, which every write must carry back.
constexpr DWORD kSeedControl = 0xC0DE0068;
constexpr DWORD kSeedStatus = 0xA5000014;
constexpr DWORD kControlPulsed = kSeedControl | kControlArmBit;  // cleared, then set
constexpr DWORD kStatusDisarmed = kSeedStatus & ~kStatusArmBit;  // as the buffer left it
constexpr DWORD kStatusReArmed = kSeedStatus;

// The script's first buffer leaves this long after the graph runs, for the seeding.
constexpr unsigned kLeadInMs = 500;
// How long a test waits to be sure that nothing more arrives after the last key.
constexpr DWORD kSettleMs = 300;

constexpr uint32_t kFirstCode = 0x00FF11EE;
constexpr uint32_t kSecondCode = 0x00FF22DD;
constexpr uint32_t kThirdCode = 0x00FF33CC;
constexpr uint8_t kFirstKey = 0x11;
constexpr uint8_t kSecondKey = 0x22;
constexpr uint8_t kThirdKey = 0x33;

struct Registers {
  DWORD control = 0;
  DWORD status = 0;
};

// The test's own requests; each fails the test when the receiver refuses it.
void ReadRegisters(IKsPropertySet* receiver, Registers* registers) {
  ASSERT_HRESULT_SUCCEEDED(
      ReadReceiverRegister(receiver, kControlRegister, kControlSelector, &registers->control));
  ASSERT_HRESULT_SUCCEEDED(
      ReadReceiverRegister(receiver, kStatusRegister, kStatusSelector, &registers->status));
}

void SeedRegisters(IKsPropertySet* receiver) {
  ASSERT_HRESULT_SUCCEEDED(
      WriteReceiverRegister(receiver, kControlRegister, kControlSelector, kSeedControl));
  ASSERT_HRESULT_SUCCEEDED(
      WriteReceiverRegister(receiver, kStatusRegister, kStatusSelector, kSeedStatus));
}

std::string LengthLine(unsigned bytes) { return "length " + std::to_string(bytes) + "\n"; }

class FaultPath : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(com_.result());
    ASSERT_NE(host_.Handle(), nullptr);
    ASSERT_TRUE(watch_.Installed());
    ASSERT_HRESULT_SUCCEEDED(tap_.Result());
    ASSERT_TRUE(library_.Loaded()) << "QuorlinPCIRC.dll not found beside the test";
  }

  void TearDown() override {
    library_.Unload();
    EXPECT_EQ(tap_.Close(), 0u) << "references to the tap's class object left";
  }

  // Starts the library on the host and seeds the registers of the receiver it bound.
  void Start() {
    const HRESULT result = library_.Init(host_.Handle(), 0);
    ASSERT_TRUE(result == S_OK || result == S_FALSE) << std::hex << result;
    ASSERT_EQ(tap_.Created(), 1u) << "the library's receiver was not made through the tap";
    ASSERT_NE(tap_.Registers(), nullptr);
    ASSERT_NO_FATAL_FAILURE(SeedRegisters(tap_.Registers()));
    ASSERT_TRUE(watch_.Notifications().empty()) << "a buffer came before the seeding";
  }

  // Pumps until `count` notifications have been handled in all, or the time is up.
  bool PumpUntilHandled(size_t count, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (GetTickCount64() < deadline) {
      if (watch_.Notifications().size() >= count && watch_.Notifications()[count - 1].returned != 0) {
        return true;
      }
      host_.PumpFor(10);
    }
    return false;
  }

  void ExpectEachNotificationPaused() {
    for (size_t i = 0; i < watch_.Notifications().size(); ++i) {
      const WatchedNotification& notification = watch_.Notifications()[i];
      if (notification.returned == 0) continue;
      EXPECT_GE(NotificationWatch::Milliseconds(notification.returned - notification.delivered),
                kPauseMs)
          << "notification " << i << " (" << notification.length << " bytes)";
    }
  }

  std::vector<LPARAM> Lengths() const {
    std::vector<LPARAM> lengths;
    for (const WatchedNotification& notification : watch_.Notifications()) {
      lengths.push_back(notification.length);
    }
    return lengths;
  }

  win32::unique_apartment com_{COINIT_APARTMENTTHREADED};
  KeyHost host_;
  NotificationWatch watch_;
  ReceiverTap tap_;
  RemoteControlDll library_;
};

struct FaultCase {
  const char* name;
  std::string directives;  // for the first buffer
  bool firstBufferIsACode;  // else it is cut to 39 bytes
  Registers after;          // what the first buffer's re-arm leaves
  bool reArmed;
};

void PrintTo(const FaultCase& test, std::ostream* out) { *out << test.name; }

std::vector<FaultCase> FaultCases() {
  return {
      {"NoFault", "", true, {kControlPulsed, kStatusReArmed}, true},
      // The read gives nothing to write back, so neither write to 0xE0 is made; 0x2C still is.
      {"ControlReadFails", "fail get 0xE0\n", true, {kSeedControl, kStatusReArmed}, false},
      {"StatusReadFails", "fail get 0x2C\n", true, {kControlPulsed, kStatusDisarmed}, false},
      {"BothReadsFail", "fail get 0xE0\nfail get 0x2C\n", true, {kSeedControl, kStatusDisarmed}, false},
      // A failed write is not retried; the next write is still made.
      {"ControlClearFails", "fail set 0xE0\n", true, {kControlPulsed, kStatusReArmed}, false},
      {"BothControlWritesFail", "fail set 0xE0\nfail set 0xE0\n", true, {kSeedControl, kStatusReArmed},
       false},
      {"StatusWriteFails", "fail set 0x2C\n", true, {kControlPulsed, kStatusDisarmed}, false},
      {"ControlReadAndStatusWriteFail", "fail get 0xE0\nfail set 0x2C\n", true,
       {kSeedControl, kStatusDisarmed}, false},
      // A buffer of the wrong length is re-armed for all the same.
      {"ShortBufferNoFault", "length 39\n", false, {kControlPulsed, kStatusReArmed}, true},
      {"ShortBufferStatusReadFails", "length 39\nfail get 0x2C\n", false,
       {kControlPulsed, kStatusDisarmed}, false},
  };
}

class RegisterFaults : public FaultPath, public testing::WithParamInterface<FaultCase> {};

TEST_P(RegisterFaults, SkipTheDependentWriteStillPauseAndKeysFollowTheReArm) {
  const FaultCase& test = GetParam();
  SimulatorScript script("wait " + std::to_string(kLeadInMs) + "\n" + test.directives +
                         CodeLine(kFirstCode) + CodeLine(kSecondCode) + CodeLine(kThirdCode));
  ASSERT_NO_FATAL_FAILURE(Start());

  ASSERT_TRUE(PumpUntilHandled(1, kStartMs)) << "no first buffer";
  host_.PumpFor(kQuietMs);
  if (!test.reArmed) {
    ASSERT_EQ(watch_.Notifications().size(), 1u) << "the receiver sent on without its re-arm";
    const std::vector<uint8_t> firstKeys =
        test.firstBufferIsACode ? std::vector<uint8_t>{kFirstKey} : std::vector<uint8_t>{};
    EXPECT_EQ(host_.Keys(), firstKeys) << "the faulted buffer's own key";
  }
  // The first buffer's re-arm is over: either nothing follows it, or the stream went on and every
  // later re-arm leaves the registers as a fault-free one does.
  Registers after;
  ASSERT_NO_FATAL_FAILURE(ReadRegisters(tap_.Registers(), &after));
  EXPECT_EQ(after.control, test.after.control) << std::hex << "register 0xE0: " << after.control;
  EXPECT_EQ(after.status, test.after.status) << std::hex << "register 0x2C: " << after.status;

  if (!test.reArmed) {
    ASSERT_HRESULT_SUCCEEDED(ReArmWithOwnRequests(tap_.Registers()));
  }
  std::vector<uint8_t> keys = {kSecondKey, kThirdKey};
  if (test.firstBufferIsACode) keys.insert(keys.begin(), kFirstKey);
  host_.PumpUntilKeys(keys.size(), 3 * kPerBufferMs);
  host_.PumpFor(kSettleMs);
  EXPECT_EQ(host_.Keys(), keys);
  EXPECT_EQ(Lengths(), (std::vector<LPARAM>{test.firstBufferIsACode ? 40 : 39, 40, 40}));
  ExpectEachNotificationPaused();

  // The re-arms after the fault are whole again.
  ASSERT_NO_FATAL_FAILURE(ReadRegisters(tap_.Registers(), &after));
  EXPECT_EQ(after.control, kControlPulsed) << std::hex << after.control;
  EXPECT_EQ(after.status, kStatusReArmed) << std::hex << after.status;
  EXPECT_EQ(library_.UnInit(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Faults, RegisterFaults, testing::ValuesIn(FaultCases()),
                         [](const testing::TestParamInfo<FaultCase>& test) {
                           return std::string(test.param.name);
                         });

// The script re-arms the receiver itself after each fault, once the library's re-arm is long
// over, so the stream goes on: every code's key arrives once, in order, faulted or not.
TEST_F(FaultPath, KeysAfterFaultsArriveOnceTheScriptReArms) {
  const std::string reArm = WaitLine(600) + "arm\n";
  SimulatorScript script(WaitLine(kLeadInMs) + CodeLine(0x00FF01FE) + "fail get 0xE0\n" +
                         CodeLine(0x00FF02FD) + reArm + CodeLine(0x00FF03FC) + "fail set 0x2C\n" +
                         LengthLine(41) + CodeLine(0x00FF7F80) + reArm + "fail get 0x2C\n" +
                         "fail set 0xE0\n" + CodeLine(0x00FF04FB) + reArm + CodeLine(0x00FF05FA));
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::vector<uint8_t> keys = {0x01, 0x02, 0x03, 0x04, 0x05};
  host_.PumpUntilKeys(keys.size(), kStartMs + 6 * kPerBufferMs + 3 * 600);
  host_.PumpFor(kSettleMs);
  EXPECT_EQ(host_.Keys(), keys);
  EXPECT_EQ(Lengths(), (std::vector<LPARAM>{40, 40, 40, 41, 40, 40}));
  ExpectEachNotificationPaused();
  EXPECT_EQ(library_.UnInit(), S_OK);
}

struct LengthCase {
  const char* name;
  unsigned bytes;
};

void PrintTo(const LengthCase& test, std::ostream* out) { *out << test.name; }

class BadLengths : public FaultPath, public testing::WithParamInterface<LengthCase> {};

// Each bad buffer holds a whole code in its first bytes, cut or padded by the script; only its
// length makes it no buffer. It is re-armed like any other, or nothing would follow it.
TEST_P(BadLengths, PostNothingAndTheStreamGoesOn) {
  const unsigned bytes = GetParam().bytes;
  SimulatorScript script(WaitLine(kLeadInMs) + CodeLine(kFirstCode) + LengthLine(bytes) +
                         CodeLine(0x00FF7F80) + CodeLine(kSecondCode) + LengthLine(bytes) +
                         CodeLine(0x00FF7E81) + LengthLine(bytes) + CodeLine(0x00FF7D82) +
                         CodeLine(kThirdCode));
  ASSERT_NO_FATAL_FAILURE(Start());
  host_.PumpUntilKeys(3, kStartMs + 6 * kPerBufferMs);
  host_.PumpFor(kSettleMs);
  EXPECT_EQ(host_.Keys(), (std::vector<uint8_t>{kFirstKey, kSecondKey, kThirdKey}));
  const LPARAM bad = static_cast<LPARAM>(bytes);
  EXPECT_EQ(Lengths(), (std::vector<LPARAM>{40, bad, 40, bad, bad, 40}));
  ExpectEachNotificationPaused();
  Registers after;
  ASSERT_NO_FATAL_FAILURE(ReadRegisters(tap_.Registers(), &after));
  EXPECT_EQ(after.control, kControlPulsed) << std::hex << after.control;
  EXPECT_EQ(after.status, kStatusReArmed) << std::hex << after.status;
  EXPECT_EQ(library_.UnInit(), S_OK);
}

// Lengths 0, 39 and 41 are rows of the notification window's own table; here, the lengths it
// does not hold, the largest the real allocator carries among them.
INSTANTIATE_TEST_SUITE_P(Lengths, BadLengths,
                         testing::Values(LengthCase{"OneByte", 1}, LengthCase{"Double", 80},
                                         LengthCase{"AllocatorMaximum", 1024}),
                         [](const testing::TestParamInfo<LengthCase>& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
