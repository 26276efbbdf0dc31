// SPDX-License-Identifier: MIT
// LogMessage: written only through an installed sink, up to the sink's level.
#include <gtest/gtest.h>

#include <string>

#include "test_log_sink.h"

namespace {

// Checks when LogMessage writes, what it returns and what its buffer holds. A TestLogSink is in
// effect for as long as it is in scope and records each line with its level and raw buffer. This
// test needs the opposite, so it first asserts that no sink is installed.
TEST(LogMessage, WithoutASinkWritesNothing) {
  ASSERT_EQ(nullptr, g_logSink);
  EXPECT_FALSE(LogMessage(kLogError, "text\n"));
}

struct LevelCase {
  const char* name;
  DWORD sinkLevel;
  HRESULT getLevel;
  bool sinkSetsLevel;
  DWORD messageLevel;
  bool written;
};

// A line is written when the sink's level query succeeds and the message level is not above the
// answer. Compared as signed, 0xFFFFFFFF would be -1 and pass a level of 5. S_FALSE counts as
// success. A sink that succeeds without setting a level leaves it at 0, which lets message level 0
// through but not 1.
const LevelCase kLevelCases[] = {
    {"AtTheSinkLevel", 5, S_OK, true, 5, true},
    {"BelowTheSinkLevel", 4, S_OK, true, 3, true},
    {"AboveTheSinkLevel", 4, S_OK, true, 5, false},
    {"LevelComparedUnsigned", 5, S_OK, true, 0xFFFFFFFF, false},
    {"SinkAtTheHighestLevel", 0xFFFFFFFF, S_OK, true, 5, true},
    {"SinkAnsweringSFalse", 5, S_FALSE, true, 5, true},
    {"SinkFailingToTellItsLevel", 5, E_FAIL, true, 3, false},
    {"SinkLeavingTheLevelAtZero", 5, S_OK, false, 1, false},
    {"LevelZeroAtASinkLeftAtZero", 5, S_OK, false, 0, true},
};

class LogLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LogLevelTest, WritesUpToTheSinkLevel) {
  const LevelCase& c = GetParam();
  TestLogSink sink;
  sink.level = c.sinkLevel;
  sink.getLevelResult = c.getLevel;
  sink.setsLevel = c.sinkSetsLevel;

  EXPECT_EQ(c.written ? TRUE : FALSE, LogMessage(c.messageLevel, "line %d\n", 7));
  if (c.written) {
    ASSERT_EQ(1u, sink.lines.size());
    EXPECT_EQ(c.messageLevel, sink.lines[0].level);
    EXPECT_EQ("line 7\n", sink.lines[0].text);
  } else {
    EXPECT_TRUE(sink.lines.empty());
  }
}

std::string LevelCaseName(const ::testing::TestParamInfo<LevelCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Boundary, LogLevelTest, ::testing::ValuesIn(kLevelCases), LevelCaseName);

TEST(LogMessage, FormatsLikePrintfIntoAZeroFilledBuffer) {
  TestLogSink sink;
  EXPECT_TRUE(LogMessage(kLogDetail, "\tRC Code: 0x%08X %s\n", 0xABCDu, "ok"));
  ASSERT_EQ(1u, sink.lines.size());
  const std::string expected = "\tRC Code: 0x0000ABCD ok\n";
  EXPECT_EQ(expected, sink.lines[0].text);
  // Starts at the terminating NUL, index 24 for this text, and covers the rest of the buffer.
  for (size_t i = expected.size(); i < kLogBufferSize; ++i) {
    ASSERT_EQ(0, sink.lines[0].buffer[i]) << "byte " << i;
  }
}

TEST(LogMessage, CutsLongOutputToFitTheBufferWithItsNul) {
  TestLogSink sink;
  const std::string longText(3000, 'x');
  // The x's alone fill the buffer, so neither the last of them nor the tail may appear.
  EXPECT_TRUE(LogMessage(kLogError, "%s%s", longText.c_str(), "tail"));
  ASSERT_EQ(1u, sink.lines.size());
  EXPECT_EQ(std::string(kLogBufferSize - 1, 'x'), sink.lines[0].text);
  EXPECT_EQ(0, sink.lines[0].buffer[kLogBufferSize - 1]);
}

}  // namespace
