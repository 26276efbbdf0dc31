// SPDX-License-Identifier: MIT
// The receiver's device model as a host sees it that builds the graph itself: one buffer, then
// nothing until the receiver is re-armed, so a library that does not re-arm gets one key.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "capture_graph_host.h"
#include "expected_samples.h"
#include "message_pump.h"
#include "simulator_script.h"
#include "unique_apartment.h"

namespace {

constexpr DWORD kFirstBufferMs = 5000;
// Long enough for two buffers, had the receiver sent them.
constexpr DWORD kTwoBuffersMs = 800;

constexpr uint32_t kFirstCode = 0xA55A3CC3;
constexpr uint32_t kSecondCode = 0x00FF01FE;

struct ReArmCase {
  const char* name;
  std::function<void(IKsPropertySet*)> reArm;
  bool nextBufferArrives;
};

class ReceiverReArm : public testing::TestWithParam<ReArmCase> {
 protected:
  void SetUp() override { ASSERT_HRESULT_SUCCEEDED(com_.result()); }

  win32::unique_apartment com_{COINIT_APARTMENTTHREADED};
};

TEST_P(ReceiverReArm, SendsTheNextBufferOnlyWhenReArmed) {
  SimulatorScript script(CodeLine(kFirstCode) + CodeLine(kSecondCode));
  CaptureGraphHost host;
  HRESULT hr = host.Start();
  ASSERT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
  EXPECT_NE(host.NotifyMessage(), 0u);

  PumpUntil([&] { return !host.Buffers().empty(); }, kFirstBufferMs);
  PumpFor(kTwoBuffersMs);
  ASSERT_EQ(host.Buffers().size(), 1u) << "a receiver nobody re-arms sends one buffer";
  EXPECT_EQ(host.Buffers()[0], CodeSamples(kFirstCode));

  GetParam().reArm(host.Registers());
  PumpFor(kTwoBuffersMs);
  ASSERT_EQ(host.Buffers().size(), GetParam().nextBufferArrives ? 2u : 1u);
  if (GetParam().nextBufferArrives) {
    EXPECT_EQ(host.Buffers()[1], CodeSamples(kSecondCode));
  }

  EXPECT_HRESULT_SUCCEEDED(host.Stop());
}

// Which partial sequences arm the receiver is the model's table (receiver_model_test.cpp);
// here, through a graph and requests of the test's own, the two ends of it.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ReceiverReArm,
    testing::Values(
        ReArmCase{"NoReArm", [](IKsPropertySet*) {}, false},
        ReArmCase{"FullReArm",
                  [](IKsPropertySet* r) { ASSERT_HRESULT_SUCCEEDED(ReArmWithOwnRequests(r)); }, true}),
    [](const testing::TestParamInfo<ReArmCase>& test) { return std::string(test.param.name); });

}  // namespace
