// SPDX-License-Identifier: MIT
// A sample buffer as the check and the raw view show it: its runs lose no sample, its pulses are
// the ones a space closes, and its verdict is the decoder's, with the reason when there is no key.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "buffer_view.h"
#include "pulse_encoder.h"

namespace {

std::vector<uint8_t> Bytes(std::vector<uint8_t> bytes) { return bytes; }

std::vector<uint8_t> Padded(std::vector<uint8_t> bytes, size_t length) {
  bytes.resize(length, 0);
  return bytes;
}

std::vector<uint8_t> Encoded(uint32_t code, size_t length = 40) {
  const PulseBuffer samples = EncodePulseCode(code);
  return Padded(std::vector<uint8_t>(samples.begin(), samples.end()), length);
}

std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

struct ViewCase {
  const char* name;
  std::vector<uint8_t> bytes;
  unsigned pulses;
  BufferVerdict verdict;
  std::string described;
  std::string runsStart;  // the runs begin so
};

class BufferViewTest : public testing::TestWithParam<ViewCase> {};

TEST_P(BufferViewTest, ShowsRunsPulsesAndVerdict) {
  const ViewCase& test = GetParam();
  const BufferView view = ViewBuffer(test.bytes);
  EXPECT_EQ(view.length, test.bytes.size());
  EXPECT_EQ(view.pulses, test.pulses);
  EXPECT_EQ(view.verdict, test.verdict);
  EXPECT_EQ(DescribeDecoding(view), test.described);
  EXPECT_EQ(view.runs.rfind(test.runsStart, 0), 0u) << view.runs;

  // Every sample is in exactly one run, and marks and spaces alternate.
  std::istringstream runs(view.runs);
  std::string run;
  size_t samples = 0;
  char last = 0;
  while (runs >> run) {
    ASSERT_TRUE(run[0] == '+' || run[0] == '-') << run;
    EXPECT_NE(run[0], last) << view.runs;
    last = run[0];
    samples += std::stoul(run.substr(1));
  }
  EXPECT_EQ(samples, 8 * test.bytes.size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, BufferViewTest,
    testing::Values(
        ViewCase{"Code", Encoded(0xA55A3CC3), 32, BufferVerdict::kKey, "32 pulses, code 0xA55A3CC3, key 0x3C",
                 "-3 +6 -1 +2 -1 +6 -1 +2 -1 +2 -1 +6"},
        ViewCase{"CodeZero", Encoded(0x00000000), 32, BufferVerdict::kKey, "32 pulses, code 0x00000000, key 0x00",
                 "-3 +2 -1 +2"},
        ViewCase{"AllOnesCode", Encoded(0xFFFFFFFF), 32, BufferVerdict::kNoCode,
                 "32 pulses, no key: the code is 0xFFFFFFFF, which means none", "-3 +6 -1"},
        ViewCase{"ThirtyNineBytes", Encoded(0x00FF0CF3, 39), 32, BufferVerdict::kNotFortyBytes,
                 "32 pulses, no key: 39 bytes, not 40", "-3 +2"},
        ViewCase{"FortyOneBytes", Encoded(0x00FF0CF3, 41), 32, BufferVerdict::kNotFortyBytes,
                 "32 pulses, no key: 41 bytes, not 40", "-3 +2"},
        ViewCase{"Empty", {}, 0, BufferVerdict::kNotFortyBytes, "0 pulses, no key: 0 bytes, not 40", ""},
        // The demo's damaged buffer: a code cut short after 31 pulses.
        ViewCase{"ThirtyOnePulses",
                 Hex("1FBF7EFDFBF7EFDFBF7EFDFBF7EFDFBF7EFDFBF7EFDFBF7EFDFBF7E0000000000000000000000000"), 31,
                 BufferVerdict::kTooFewPulses, "31 pulses, no key: fewer than 32 pulses", "-3 +6 -1 +6"},
        ViewCase{"Silence", Padded({}, 40), 0, BufferVerdict::kTooFewPulses, "0 pulses, no key: fewer than 32 pulses",
                 "-320"},
        // A run that reaches the last sample is closed by nothing, so it is no pulse.
        ViewCase{"MarksToTheEnd", Bytes(std::vector<uint8_t>(40, 0xFF)), 0, BufferVerdict::kTooFewPulses,
                 "0 pulses, no key: fewer than 32 pulses", "+320"},
        ViewCase{"OnePulseAcrossBytes", Padded({0x0F, 0x80}, 40), 1, BufferVerdict::kTooFewPulses,
                 "1 pulse, no key: fewer than 32 pulses", "-4 +5 -311"}),
    [](const testing::TestParamInfo<ViewCase>& test) { return std::string(test.param.name); });

TEST(RawBufferLine, NamesTheBufferItsBytesRunsAndDecoding) {
  EXPECT_EQ(RawBufferLine(7, ViewBuffer(Padded({0xF0}, 3))),
            "buffer 7: 3 bytes: +4 -20: 1 pulse, no key: 3 bytes, not 40");
  EXPECT_EQ(RawBufferLine(1, ViewBuffer({})), "buffer 1: 0 bytes: (no samples): 0 pulses, no key: 0 bytes, not 40");
}

}  // namespace
