// The receiver's device model as a host sees it that builds the graph itself: one buffer, then
// nothing until the receiver is re-armed, so a library that does not re-arm gets one key.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "capture_graph_host.h"
#include "message_pump.h"
#include "expected_samples.h"
#include "simulator_script.h"
#include "unique_any.h"

namespace {

// Drives the simulated receiver through its registers and checks which sequences make it deliver a
// second buffer. The test scripts two codes, starts a CaptureGraphHost, waits for the first
// buffer, applies one row's sequence and counts the buffers again. Only a control bit written
// clear and then set, followed by the status bit, may release the second code. Buffers arrive as
// window messages on the test's own thread, so every wait for them has to pump messages.
constexpr DWORD kControlRegister = 0xE0;
constexpr DWORD kControlSelector = 1;
constexpr DWORD kControlArmBit = 0x10;
constexpr DWORD kStatusRegister = 0x2C;
constexpr DWORD kStatusSelector = 0;
constexpr DWORD kStatusArmBit = 0x04;
constexpr DWORD kFirstBufferMs = 5000;
// Long enough for several buffers, had the receiver sent them.
constexpr DWORD kQuietMs = 800;

constexpr uint32_t kFirstCode = 0xA55A3CC3;
constexpr uint32_t kSecondCode = 0x00FF01FE;

// Each step fails the test when a register request fails.
void PulseControlArmBit(IKsPropertySet* registers, bool clearFirst) {
  // Both writes start from this one reading, so the register's other bits survive. A control value
  // of 0x13 is written as 0x03 and then as 0x13.
  DWORD control = 0;
  ASSERT_HRESULT_SUCCEEDED(
      ReadReceiverRegister(registers, kControlRegister, kControlSelector, &control));
  // Without the clearing write the bit may already be set, and the register then sees no change
  // from clear to set. The ControlSetWithoutClear row relies on this.
  if (clearFirst) {
    ASSERT_HRESULT_SUCCEEDED(WriteReceiverRegister(registers, kControlRegister, kControlSelector,
                                                   control & ~kControlArmBit));
    Sleep(100);
  }
  ASSERT_HRESULT_SUCCEEDED(WriteReceiverRegister(registers, kControlRegister, kControlSelector,
                                                 control | kControlArmBit));
}

// Sets the one bit and keeps the others as read: a status of 0x01 is written back as 0x05.
void SetStatusArmBit(IKsPropertySet* registers) {
  DWORD status = 0;
  ASSERT_HRESULT_SUCCEEDED(ReadReceiverRegister(registers, kStatusRegister, kStatusSelector, &status));
  ASSERT_HRESULT_SUCCEEDED(
      WriteReceiverRegister(registers, kStatusRegister, kStatusSelector, status | kStatusArmBit));
}

// A register sequence to apply after the first buffer, and whether the second code must then
// arrive.
struct ReArmCase {
  const char* name;
  std::function<void(IKsPropertySet*)> reArm;
  bool nextBufferArrives;
};

class ReceiverReArm : public testing::TestWithParam<ReArmCase> {
 protected:
  // A fatal failure in SetUp makes the framework skip the test body, so no graph is built without
  // COM.
  void SetUp() override { ASSERT_HRESULT_SUCCEEDED(com_.result()); }

  // As a fixture member this outlives the locals of the test body, so the host releases its COM
  // objects before the apartment is closed.
  win32::unique_apartment com_{COINIT_APARTMENTTHREADED};
};

TEST_P(ReceiverReArm, SendsTheNextBufferOnlyWhenReArmed) {
  SimulatorScript script(CodeLine(kFirstCode) + CodeLine(kSecondCode));
  CaptureGraphHost host;
  HRESULT hr = host.Start();
  // Run returns S_FALSE when the graph is still changing to the running state, which is as good as
  // S_OK here.
  ASSERT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
  EXPECT_NE(host.NotifyMessage(), 0u);

  // Ends at the first buffer, or after five seconds without one; the size check below then reports
  // the failure.
  for (ULONGLONG deadline = GetTickCount64() + kFirstBufferMs;
       host.Buffers().empty() && GetTickCount64() < deadline;) {
    PumpFor(10);
  }
  // The pause gives an unwanted second buffer time to arrive before the count is checked.
  PumpFor(kQuietMs);
  ASSERT_EQ(host.Buffers().size(), 1u) << "a receiver nobody re-arms sends one buffer";
  EXPECT_EQ(host.Buffers()[0], CodeSamples(kFirstCode));

  GetParam().reArm(host.Registers());
  PumpFor(kQuietMs);
  ASSERT_EQ(host.Buffers().size(), GetParam().nextBufferArrives ? 2u : 1u);
  // The second buffer is compared only where one is due, since indexing it in the other rows would
  // read past the vector.
  if (GetParam().nextBufferArrives) {
    EXPECT_EQ(host.Buffers()[1], CodeSamples(kSecondCode));
  }

  // Called here so that its result is checked. The destructor stops again, finds no graph and does
  // nothing more.
  EXPECT_HRESULT_SUCCEEDED(host.Stop());
}

// Each partial row leaves out one part of the full sequence: the status bit, the control pulse, or
// just the clearing write before the control bit is set. Together they show that no part can be
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ReceiverReArm,
    testing::Values(
        ReArmCase{"NoReArm", [](IKsPropertySet*) {}, false},
        ReArmCase{"ControlPulseOnly", [](IKsPropertySet* r) { PulseControlArmBit(r, true); }, false},
        ReArmCase{"StatusOnly", [](IKsPropertySet* r) { SetStatusArmBit(r); }, false},
        ReArmCase{"ControlSetWithoutClear",
                  [](IKsPropertySet* r) {
                    PulseControlArmBit(r, false);
                    SetStatusArmBit(r);
                  },
                  false},
        ReArmCase{"FullReArm",
                  [](IKsPropertySet* r) {
                    PulseControlArmBit(r, true);
                    SetStatusArmBit(r);
                  },
                  true}),
    [](const testing::TestParamInfo<ReArmCase>& test) { return std::string(test.param.name); });

}  // namespace
