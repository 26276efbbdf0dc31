// RemoteControlReader's polling loop, run by a back-end that reads codes itself.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "boundary/backend.h"
#include "host_support.h"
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

const std::vector<std::string> kStartAndEnd = {"Begin read remote code thread.\n",
                                               "End read remote code thread.\n"};

TEST(PollLoop, WaitsTheDefaultPollInterval) {
  ScriptedReader reader;
  EXPECT_EQ(250u, reader.GetPollInterval());
}

TEST(PollLoop, WithoutHostWindowLogsAndReturnsAtOnce) {
  TestLogSink sink;
  ScriptedReader reader;
  reader.MakeStopEvent(false);
  EXPECT_EQ(-1, reader.PollLoop());
  EXPECT_TRUE(reader.valuesOnEntry.empty());
  ASSERT_EQ(2u, sink.lines.size());
  EXPECT_EQ(kLogStartEnd, sink.lines[0].level);
  EXPECT_EQ("Begin read remote code thread.\n", sink.lines[0].text);
  EXPECT_EQ(kLogError, sink.lines[1].level);
  EXPECT_EQ("\tevent sink window handle is invalid!\n", sink.lines[1].text);
}

TEST(PollLoop, EndsAtOnceWhenStopped) {
  TestLogSink sink;
  HostWindow host;
  ScriptedReader reader;
  reader.SetHostWindow(host.Get());
  reader.MakeStopEvent(true);
  EXPECT_EQ(0, reader.PollLoop());
  EXPECT_TRUE(reader.valuesOnEntry.empty());
  EXPECT_EQ(kStartAndEnd, sink.Texts());
}

TEST(PollLoop, EndsWhenTheWaitFails) {
  // Nothing in the library creates the stop event; waiting on none fails.
  TestLogSink sink;
  HostWindow host;
  ScriptedReader reader;
  reader.SetHostWindow(host.Get());
  EXPECT_EQ(0, reader.PollLoop());
  EXPECT_TRUE(reader.valuesOnEntry.empty());
  EXPECT_EQ(kStartAndEnd, sink.Texts());
}

TEST(PollLoop, PostsEveryCodeReadWithoutFailure) {
  TestLogSink sink;
  HostWindow host;
  ScriptedReader reader;
  reader.SetHostWindow(host.Get());
  reader.MakeStopEvent(false);
  reader.script = {{S_OK, 0x12345678}, {E_FAIL, 0x0BADC0DE}, {S_FALSE, 0xFFFFFFFF}};

  const DWORD start = GetTickCount();
  EXPECT_EQ(0, reader.PollLoop());

  EXPECT_EQ((std::vector<DWORD>{0, 0, 0}), reader.valuesOnEntry);
  // The whole code, not the key byte of the notification path.
  EXPECT_EQ((std::vector<LPARAM>{static_cast<LPARAM>(0x12345678), static_cast<LPARAM>(0xFFFFFFFFu)}),
            host.TakeKeys());
  EXPECT_EQ((std::vector<std::string>{"Begin read remote code thread.\n", "\tRC Code: 0x12345678\n",
                                      "\tRC Code: 0xFFFFFFFF\n", "End read remote code thread.\n"}),
            sink.Texts());
  EXPECT_EQ(kLogDetail, sink.lines[1].level);
  EXPECT_EQ(kLogStartEnd, sink.lines[3].level);
  // One poll interval before each read; the tick count may lag by its resolution.
  constexpr DWORD kTickResolutionMs = 16;
  ASSERT_EQ(3u, reader.readTimes.size());
  EXPECT_GE(reader.readTimes[0] - start + kTickResolutionMs, 250u);
  EXPECT_GE(reader.readTimes[2] - start + kTickResolutionMs, 3 * 250u);
}

}  // namespace
