// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixed_interface.h"
#include "notify_window.h"
#include "recording_property_set.h"

namespace {

// The receiver needs its arm bit clear for 100 ms: the bound is the device's, written here.
constexpr double kPauseMs = fixed::kReArmPauseMs;

// Converts a difference of performance counter readings to milliseconds in floating point, so
// fractions survive the comparison with the pause. At 10,000,000 ticks per second, 1,000,000 ticks
// give 100 ms.
double ElapsedMs(LONGLONG from, LONGLONG to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to - from) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// One row of an expected request sequence. The selector is the word as sent, which can differ from
// the argument a caller passed.
struct Expected {
  RegisterAccess kind;
  DWORD reg;
  DWORD selector;
  DWORD value;  // for writes
};

// Compares count, order and content of the recorded requests. The ASSERT on the count leaves just
// this helper, not the calling test, so a test that indexes device.requests afterwards has to
// check the size itself.
void ExpectRequests(const RecordingPropertySet& device, const std::vector<Expected>& expected, int line) {
  SCOPED_TRACE(testing::Message() << "requests checked at line " << line);
  ASSERT_EQ(device.requests.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const RecordedRequest& r = device.requests[i];
    SCOPED_TRACE(testing::Message() << "request " << i);
    EXPECT_EQ(r.kind, expected[i].kind);
    EXPECT_EQ(r.Register(), expected[i].reg);
    EXPECT_EQ(r.Selector(), expected[i].selector);
    EXPECT_EQ(r.Word(kRequestKindOffset), static_cast<DWORD>(expected[i].kind));
    // A read has to send 0 in its value word, whatever the row holds. The double copies the block
    // before it stores an answer, so the value read cannot show up here.
    EXPECT_EQ(r.Value(), expected[i].kind == RegisterAccess::kWrite ? expected[i].value : 0u);
    EXPECT_TRUE(IsEqualGUID(r.set, kRegisterPropertySet));
    EXPECT_EQ(r.id, 0u);
    // Instance and property data overlap in one block: the property part covers bytes 0 to 39, the
    // instance part starts at 24 and ends at 24 + 40 = 64.
    EXPECT_EQ(r.instanceOffset, 24);
    EXPECT_EQ(r.instanceLength, 40u);
    EXPECT_EQ(r.propertyLength, 40u);
    EXPECT_EQ(r.bytesReturnedGiven, expected[i].kind == RegisterAccess::kRead);
  }
}
// Variadic because the preprocessor splits a braced list at its commas; __VA_ARGS__ joins the
// pieces again. As a macro it also passes the line of the calling test.
#define EXPECT_REQUESTS(device, ...) ExpectRequests(device, __VA_ARGS__, __LINE__)

constexpr RegisterAccess kGet = RegisterAccess::kRead;
constexpr RegisterAccess kSet = RegisterAccess::kWrite;

class ReceiverRegistersTest : public testing::Test {
 protected:
  // The window gets a bare pointer to the fixture's own double. TearDown takes it away again
  // before it compares the count with its starting value of 1, so a reference the window kept
  // would show as a higher number.
  void SetUp() override { window.SetPropertySet(&device); }
  void TearDown() override {
    window.SetPropertySet(nullptr);
    EXPECT_EQ(device.refs, 1) << "the notification window borrows the property set";
  }

  RecordingPropertySet device;
  NotifyWindow window;
};

// Starting contents of the two registers, then the three values the sequence has to write, in the
// order of the writes: control with the arm bit clear, control with it set, status with its own
// arm bit set.
struct ReArmCase {
  const char* name;
  DWORD control;
  DWORD status;
  DWORD controlCleared;
  DWORD controlSet;
  DWORD statusSet;
};

class ReArmSequenceTest : public ReceiverRegistersTest,
                          public testing::WithParamInterface<ReArmCase> {};

TEST_P(ReArmSequenceTest, PulsesTheControlArmBitThenSetsTheStatusArmBit) {
  const ReArmCase& c = GetParam();
  device.registers[0xE0] = c.control;
  device.registers[0x2C] = c.status;

  EXPECT_TRUE(window.ReArmReceiver());

  EXPECT_REQUESTS(device, {{kGet, 0xE0, 1, 0},
                           {kSet, 0xE0, 1, c.controlCleared},
                           {kSet, 0xE0, 1, c.controlSet},
                           {kGet, 0x2C, 0, 0},
                           {kSet, 0x2C, 0, c.statusSet}});
  // Guards the indexing below, since a wrong count inside EXPECT_REQUESTS does not end this test.
  ASSERT_EQ(device.requests.size(), 5u);
  EXPECT_GE(ElapsedMs(device.requests[1].time, device.requests[2].time), kPauseMs)
      << "the arm bit stays clear for the whole pause";
}

// The arm bit is 0x10 in the control register and 0x04 in the status register; other bits are
// carried over from the value read. 0x78 is written as 0x68 and then 0x78, and status 0x10 becomes
// 0x14. A control value that starts disarmed still gets both writes: 0x01, then 0x11.
INSTANTIATE_TEST_SUITE_P(
    Table, ReArmSequenceTest,
    testing::Values(ReArmCase{"ArmedControl", 0x00000078, 0x10, 0x00000068, 0x00000078, 0x14},
                    ReArmCase{"DisarmedControl", 0x01, 0x00, 0x01, 0x11, 0x04},
                    ReArmCase{"UpperBitsKept", 0xABCDEF78, 0xFFFFFF00, 0xABCDEF68, 0xABCDEF78,
                              0xFFFFFF04},
                    ReArmCase{"StatusBitAlreadySet", 0xFF, 0x04, 0xEF, 0xFF, 0x04}),
    [](const testing::TestParamInfo<ReArmCase>& param) { return param.param.name; });

// A re-arm against a receiver that fails chosen requests, by register.
struct ReArmFailureCase {
  const char* name;
  // Results are chosen per register and direction, so controlSet applies to both writes of the
  // control register.
  HRESULT controlGet, statusGet, controlSet, statusSet;
  std::vector<Expected> requests;
  BOOL result;  // of the last write made
};

class ReArmFailureTest : public ReceiverRegistersTest,
                         public testing::WithParamInterface<ReArmFailureCase> {};

TEST_P(ReArmFailureTest, SkipsTheWritesOfAFailedReadAndStillPauses) {
  const ReArmFailureCase& c = GetParam();
  device.registers[0xE0] = 0x78;
  device.registers[0x2C] = 0x10;
  device.getResult = {{0xE0, c.controlGet}, {0x2C, c.statusGet}};
  device.setResult = {{0xE0, c.controlSet}, {0x2C, c.statusSet}};

  // Timed around the whole call, because a failed control read leaves no pair of writes whose
  // distance could be measured.
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  EXPECT_EQ(c.result, window.ReArmReceiver());
  QueryPerformanceCounter(&end);

  EXPECT_REQUESTS(device, c.requests);
  EXPECT_GE(ElapsedMs(start.QuadPart, end.QuadPart), kPauseMs);
  // The pause comes before the status read, whatever the control register did.
  for (const RecordedRequest& r : device.requests) {
    if (r.Register() == 0x2C) {
      EXPECT_GE(ElapsedMs(device.requests[0].time, r.time), kPauseMs);
    }
  }
}

// The result follows the last write made. When the status read fails, that is the second control
// write, hence TRUE; when both reads fail there is no write, hence FALSE. Failed control writes do
// not show in the result, because the status write after them succeeds.
const ReArmFailureCase kReArmFailureCases[] = {
    {"ControlReadFails", E_FAIL, S_OK, S_OK, S_OK,
     {{kGet, 0xE0, 1, 0}, {kGet, 0x2C, 0, 0}, {kSet, 0x2C, 0, 0x14}}, TRUE},
    {"StatusReadFails", S_OK, E_FAIL, S_OK, S_OK,
     {{kGet, 0xE0, 1, 0}, {kSet, 0xE0, 1, 0x68}, {kSet, 0xE0, 1, 0x78}, {kGet, 0x2C, 0, 0}}, TRUE},
    {"BothReadsFail", E_ACCESSDENIED, E_UNEXPECTED, S_OK, S_OK,
     {{kGet, 0xE0, 1, 0}, {kGet, 0x2C, 0, 0}}, FALSE},
    // A failed write is not retried.
    {"StatusWriteFails", S_OK, S_OK, S_OK, E_FAIL,
     {{kGet, 0xE0, 1, 0}, {kSet, 0xE0, 1, 0x68}, {kSet, 0xE0, 1, 0x78}, {kGet, 0x2C, 0, 0},
      {kSet, 0x2C, 0, 0x14}},
     FALSE},
    {"ControlWritesFail", S_OK, S_OK, E_FAIL, S_OK,
     {{kGet, 0xE0, 1, 0}, {kSet, 0xE0, 1, 0x68}, {kSet, 0xE0, 1, 0x78}, {kGet, 0x2C, 0, 0},
      {kSet, 0x2C, 0, 0x14}},
     TRUE},
};

INSTANTIATE_TEST_SUITE_P(Table, ReArmFailureTest, testing::ValuesIn(kReArmFailureCases),
                         [](const testing::TestParamInfo<ReArmFailureCase>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(ReceiverRegistersTest, WithoutPropertySetNothingIsRequestedButThePauseRemains) {
  window.SetPropertySet(nullptr);
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  EXPECT_FALSE(window.ReArmReceiver());
  QueryPerformanceCounter(&end);
  EXPECT_TRUE(device.requests.empty());
  EXPECT_GE(ElapsedMs(start.QuadPart, end.QuadPart), kPauseMs);

  // An arbitrary start value, to prove that a failed read leaves the destination alone.
  DWORD value = 0x5A5A;
  EXPECT_FALSE(window.ReadRegister(0xE0, 1, &value));
  EXPECT_EQ(value, 0x5A5Au);
  EXPECT_FALSE(window.WriteRegister(0xE0, 1, 0x10));
  EXPECT_TRUE(device.requests.empty());
}

TEST_F(ReceiverRegistersTest, ReadReturnsTheFirstWordAndLeavesTheValueOnFailure) {
  device.registers[0x2C] = 0xCAFEF00D;
  DWORD value = 0;
  EXPECT_TRUE(window.ReadRegister(0x2C, 0, &value));
  EXPECT_EQ(value, 0xCAFEF00Du);

  device.getResult[0x2C] = E_FAIL;
  value = 0x1234;
  EXPECT_FALSE(window.ReadRegister(0x2C, 0, &value));
  EXPECT_EQ(value, 0x1234u);

  EXPECT_FALSE(window.ReadRegister(0x2C, 0, nullptr));
  // The two are the successful read and the one that failed: the double records a request before
  // it decides the result.
  EXPECT_EQ(device.requests.size(), 2u) << "a read without a destination makes no request";
}

// A selector of 7 goes out as 1, while 0 stays 0. The second write is recorded with its value even
// though the device rejects it.
TEST_F(ReceiverRegistersTest, WriteSendsItsValueAndReportsTheResult) {
  EXPECT_TRUE(window.WriteRegister(0x2C, 7, 0x87654321));
  device.setResult[0xE0] = HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
  EXPECT_FALSE(window.WriteRegister(0xE0, 0, 5));
  EXPECT_REQUESTS(device, {{kSet, 0x2C, 1, 0x87654321}, {kSet, 0xE0, 0, 5}});
}

}  // namespace
