// SPDX-License-Identifier: MIT
// RemoteControlReader's polling loop, run by a back-end that reads codes itself.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fixed_interface.h"
#include "boundary/backend.h"
#include "library_window.h"
#include "test_host.h"
#include "test_log_sink.h"

namespace {

// Answers ReadCode from a script and signals its stop event after the last answer.
class ScriptedReader final : public RemoteControlReader {
 public:
  struct Answer {
    HRESULT result;
    DWORD code;
  };

  std::vector<Answer> script;
  std::vector<DWORD> valuesOnEntry;
  std::vector<DWORD> readTimes;

  void MakeStopEvent(bool signalled) { stopEvent_.reset(CreateEventA(nullptr, TRUE, signalled, nullptr)); }

  HRESULT Open() override { return S_OK; }
  HRESULT Close() override { return S_OK; }
  HRESULT ReadCode(DWORD* code) override {
    readTimes.push_back(GetTickCount());
    valuesOnEntry.push_back(*code);
    if (valuesOnEntry.size() > script.size()) {
      ADD_FAILURE() << "read after the stop event was signalled";
      return E_UNEXPECTED;
    }
    const Answer& answer = script[valuesOnEntry.size() - 1];
    *code = answer.code;
    if (valuesOnEntry.size() == script.size()) SetEvent(stopEvent_.get());
    return answer.result;
  }
};

// The poll interval a reader is made with: 250 ms.
constexpr DWORD kPollMs = fixed::kPollMs;

using LogLines = std::vector<std::pair<DWORD, std::string>>;

LogLines Lines(const TestLogSink& sink) {
  LogLines lines;
  for (const TestLogSink::Line& line : sink.lines) lines.emplace_back(line.level, line.text);
  return lines;
}

// A poll loop that ends before its first read.
enum class StopEvent { kNone, kSignalled, kUnsignalled };

struct EarlyEndCase {
  const char* name;
  bool hostWindow;
  StopEvent stopEvent;
  int result;
  LogLines log;
};

class EarlyEndTest : public testing::TestWithParam<EarlyEndCase> {};

TEST_P(EarlyEndTest, ReadsNothingAndLogs) {
  const EarlyEndCase& c = GetParam();
  TestLogSink sink;
  KeyHost host;
  ScriptedReader reader;
  if (c.hostWindow) reader.SetHostWindow(host.Handle());
  if (c.stopEvent != StopEvent::kNone) reader.MakeStopEvent(c.stopEvent == StopEvent::kSignalled);
  EXPECT_EQ(c.result, reader.PollLoop());
  EXPECT_TRUE(reader.valuesOnEntry.empty());
  EXPECT_EQ(c.log, Lines(sink));
}

const LogLines kStartAndEnd = {{kLogStartEnd, "Begin read remote code thread.\n"},
                               {kLogStartEnd, "End read remote code thread.\n"}};

INSTANTIATE_TEST_SUITE_P(
    PollLoop, EarlyEndTest,
    testing::Values(EarlyEndCase{"WithoutHostWindow", false, StopEvent::kUnsignalled, -1,
                                 {{kLogStartEnd, "Begin read remote code thread.\n"},
                                  {kLogError, "\tevent sink window handle is invalid!\n"}}},
                    EarlyEndCase{"Stopped", true, StopEvent::kSignalled, 0, kStartAndEnd},
                    // Nothing in the library creates the stop event; waiting on none fails.
                    EarlyEndCase{"WaitFails", true, StopEvent::kNone, 0, kStartAndEnd}),
    [](const testing::TestParamInfo<EarlyEndCase>& param) { return std::string(param.param.name); });

TEST(RemoteControlReader, IsMadeWithThePollInterval) {
  const ScriptedReader reader;
  EXPECT_EQ(kPollMs, reader.GetPollInterval());
}

TEST(PollLoop, PostsEveryCodeReadWithoutFailure) {
  TestLogSink sink;
  KeyHost host;
  ScriptedReader reader;
  reader.SetHostWindow(host.Handle());
  reader.MakeStopEvent(false);
  reader.script = {{S_OK, 0x12345678}, {E_FAIL, 0x0BADC0DE}, {S_FALSE, 0xFFFFFFFF}};

  const DWORD start = GetTickCount();
  EXPECT_EQ(0, reader.PollLoop());

  EXPECT_EQ((std::vector<DWORD>{0, 0, 0}), reader.valuesOnEntry);
  // The whole code, not the key byte of the notification path.
  EXPECT_EQ((std::vector<LPARAM>{static_cast<LPARAM>(0x12345678), static_cast<LPARAM>(0xFFFFFFFFu)}),
            TakeKeys(host));
  EXPECT_EQ((std::vector<std::string>{"Begin read remote code thread.\n", "\tRC Code: 0x12345678\n",
                                      "\tRC Code: 0xFFFFFFFF\n", "End read remote code thread.\n"}),
            sink.Texts());
  EXPECT_EQ(kLogDetail, sink.lines[1].level);
  EXPECT_EQ(kLogStartEnd, sink.lines[3].level);
  // One poll interval before each read; the tick count may lag by its resolution.
  constexpr DWORD kTickResolutionMs = 16;
  ASSERT_EQ(3u, reader.readTimes.size());
  EXPECT_GE(reader.readTimes[0] - start + kTickResolutionMs, kPollMs);
  EXPECT_GE(reader.readTimes[2] - start + kTickResolutionMs, 3 * kPollMs);
}

}  // namespace
