// SPDX-License-Identifier: MIT
// rcmon as a user runs it with the filters registered: the keys it prints, its stop at Ctrl+C,
// and its built-in script.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "child_process.h"
#include "host_exit_status.h"
#include "rcmon_child.h"
#include "simulator_script.h"

namespace {

// Runs rcmon as a child process against scripted receiver input and compares its whole standard
// output, its error stream and its exit status. Most cases go the same way: a script is written to
// a temporary file, its path and the row's options become the command line, and the file is
// deleted once the child has ended. The rows differ in what ends the run: a reached count, a
// timeout or a Ctrl+C. The last test passes no script and so relies on the one built into the
// simulator.
struct KeysCase {
  const char* name;
  std::string script;
  Arguments options;
  DWORD exitCode;
  std::string out;
};

class RcmonKeys : public testing::TestWithParam<KeysCase> {};

TEST_P(RcmonKeys, PrintsOneLinePerKey) {
  const KeysCase& test = GetParam();
  const std::string path = WriteTemporaryFile(test.script, ".rcsim");
  Arguments arguments = {"--script", path};
  // The row's options follow the script option, so a row can set the count and timeout but need
  // not know the temporary path.
  arguments.insert(arguments.end(), test.options.begin(), test.options.end());
  ChildResult run = RunChild(kRcmon, arguments, kRunLimitMs);
  // RunChild returns only after the child has ended, so the script is no longer being read.
  // Deleting it before the asserts keeps a failed one from leaving it behind.
  DeleteFileA(path.c_str());
  ASSERT_TRUE(run.started);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, test.exitCode) << run.err;
  // The whole output is compared, so an extra, missing or reordered key fails as surely as a wrong
  // one.
  EXPECT_EQ(run.out, test.out);
  EXPECT_EQ(run.err, "");
}

// A key is bits 8 to 15 of its code: 0xA55A3CC3 gives 0x3C and 0x1234AB78 gives 0xAB. The raw
// one-byte buffer in the first row must print nothing, and code 0 must still print key 0x00. A
// timeout is a normal end when no count was asked for, but gives kHostTooFewKeys when fewer keys
// than the count arrived, as with one key of three.
INSTANTIATE_TEST_SUITE_P(
    Scripts, RcmonKeys,
    testing::Values(
        KeysCase{"ExactlyTheScriptedKeys",
                 CodeLine(0xA55A3CC3) + CodeLine(0x00FF01FE) + RawLine({0x00}) +
                     CodeLine(0x1234AB78) + CodeLine(0x00000000),
                 {"--count", "4", "--timeout", "20"}, kHostDone,
                 "key 0x3C\nkey 0x01\nkey 0xAB\nkey 0x00\n"},
        KeysCase{"StopsAtTheCount", CodeLine(0x00FF01FE) + CodeLine(0x00FF02FD) + CodeLine(0x00FF03FC),
                 {"--count", "2", "--timeout", "20"}, kHostDone, "key 0x01\nkey 0x02\n"},
        KeysCase{"TimeoutBeforeTheCount", CodeLine(0x00FFFE01), {"--count", "3", "--timeout", "2"},
                 kHostTooFewKeys, "key 0xFE\n"},
        KeysCase{"TimeoutWithoutACount", CodeLine(0x00FF10EF) + CodeLine(0x00FF11EE),
                 {"--timeout", "2"}, kHostDone, "key 0x10\nkey 0x11\n"},
        KeysCase{"NoKeysAtAll", WaitLine(100), {"--count", "1", "--timeout", "1"}, kHostTooFewKeys,
                 ""}),
    [](const testing::TestParamInfo<KeysCase>& test) { return std::string(test.param.name); });

// Options and the exit status they must lead to when Ctrl+C ends the run after one key.
struct CtrlCCase {
  const char* name;
  Arguments options;
  DWORD exitCode;
};

class RcmonCtrlC : public testing::TestWithParam<CtrlCCase> {};

// The simulator waits long after the first key, so only the Ctrl+C ends rcmon in time.
TEST_P(RcmonCtrlC, StopsAndExits) {
  const std::string path = WriteTemporaryFile(CodeLine(0x00FF0CF3) + WaitLine(60000), ".rcsim");
  Arguments arguments = {"--script", path};
  arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
  // The interrupt waits for a whole line of output, so the first key has been printed before
  // Ctrl+C is sent and the expected output does not depend on timing.
  ChildResult run = RunChild(kRcmon, arguments, kRunLimitMs, ChildInterrupt::kCtrlCAfterFirstLine);
  DeleteFileA(path.c_str());
  ASSERT_TRUE(run.started);
  ASSERT_FALSE(run.timedOut) << "Ctrl+C did not stop rcmon";
  EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
  EXPECT_EQ(run.out, "key 0x0C\n");
  EXPECT_EQ(run.err, "");
}

// Both rows print the same single key. Without a count the interrupted run is a success; with a
// count of 2 it ends one key short and must say so in its status.
INSTANTIATE_TEST_SUITE_P(
    Counts, RcmonCtrlC,
    testing::Values(CtrlCCase{"WithoutACount", {"--timeout", "25"}, kHostDone},
                    CtrlCCase{"BeforeTheCount", {"--count", "2", "--timeout", "25"}, kHostTooFewKeys}),
    [](const testing::TestParamInfo<CtrlCCase>& test) { return std::string(test.param.name); });

TEST(RcmonBuiltInScript, KeysArriveWithoutAScript) {
  ChildResult run = RunChild(kRcmon, {"--count", "1", "--timeout", "20"}, kRunLimitMs);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;
  // Which key the built-in script sends is left open. regex_match must cover the whole output, so
  // exactly one line with two upper-case hex digits passes.
  EXPECT_TRUE(std::regex_match(run.out, std::regex("key 0x[0-9A-F]{2}\n"))) << run.out;
}

}  // namespace
