// SPDX-License-Identifier: MIT
// rcmon as a user runs it where nothing is registered: its usage and script errors, and its exit
// status when remote control cannot start. Its options' parser has its own tests (tests/rcmon).
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "host_exit_status.h"
#include "options.h"
#include "rcmon_child.h"
#include "rcmon_usage_errors.h"
#include "simulator_script.h"

namespace {

// --- Usage and script errors: nothing is started ----------------------------------------------

class RcmonUsage : public testing::TestWithParam<UsageErrorCase> {};

// The asserts come first because a child that never started leaves exitCode at its default 0 and
// both streams empty, which would fail the later checks with misleading messages.
TEST_P(RcmonUsage, ExitsTwoWithTheReason) {
  ChildResult run = RunChild(kRcmon, GetParam().arguments, kRunLimitMs);
  ASSERT_TRUE(run.started);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostUsageError));
  EXPECT_EQ(run.out, "");
  // rfind with position 0 can match at the very start alone, so this checks that the error text
  // begins with the prefix, not merely that it contains it.
  EXPECT_EQ(run.err.rfind("rcmon: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(GetParam().names), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("usage: rcmon"), std::string::npos) << run.err;
}

// The row's name becomes part of the test's name, so each must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Lines, RcmonUsage, testing::ValuesIn(kUsageErrors),
                         [](const testing::TestParamInfo<UsageErrorCase>& test) {
                           return std::string(test.param.name);
                         });

TEST(RcmonHelp, PrintsUsageAndExitsZero) {
  ChildResult run = RunChild(kRcmon, {"--help"}, kRunLimitMs);
  ASSERT_TRUE(run.started);
  // Asked-for help goes to standard output with success, whereas the same usage after a bad
  // command line goes to standard error with kHostUsageError.
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone));
  EXPECT_EQ(run.out, kRcmonUsage);
  EXPECT_EQ(run.err, "");
}

// One malformed script and the position its error must report. The position is joined to the
// temporary file's path, which is not known until the test runs.
struct ScriptErrorCase {
  const char* name;
  std::string text;
  const char* where;  // after the file name
};

class RcmonScriptError : public testing::TestWithParam<ScriptErrorCase> {};

TEST_P(RcmonScriptError, ExitsTwoNamingFileAndLine) {
  const std::string path = WriteTemporaryFile(GetParam().text, ".rcsim");
  ChildResult run = RunChild(kRcmon, {"--script", path, "--count", "1", "--timeout", "5"},
                             kRunLimitMs);
  // Deleted before the first assert, because a failed ASSERT returns from the test and would leave
  // the file behind.
  DeleteFileA(path.c_str());
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostUsageError)) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(path + GetParam().where), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, RcmonScriptError,
    testing::Values(ScriptErrorCase{"UnknownDirective", "# keys\ncode 0x00FF01FE\nkey 1\n", ":3:"},
                    ScriptErrorCase{"BadCode", "code 0xZZ\n", ":1:"},
                    ScriptErrorCase{"OddRawDigits", "\nraw 00F\n", ":2:"},
                    ScriptErrorCase{"WaitNotANumber", "wait soon\n", ":1:"}),
    [](const testing::TestParamInfo<ScriptErrorCase>& test) { return std::string(test.param.name); });

TEST(RcmonScriptMissing, ExitsTwoNamingTheFile) {
  const std::string path = "Z:\\nonexistent\\keys.rcsim";
  ChildResult run = RunChild(kRcmon, {"--script", path}, kRunLimitMs);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostUsageError));
  // The file cannot be opened, so there is no line to report and the path alone is looked for.
  EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
}

// --- Remote control that cannot start ---------------------------------------------------------

TEST(RcmonNoReceiver, ExitsThreeWithTheResultAndItsMeaning) {
  ChildResult run = RunChild(kRcmon, {"--count", "1", "--timeout", "10"}, kRunLimitMs);
  ASSERT_TRUE(run.started);
  // A valid command line whose start fails has its own status, distinct from kHostUsageError, so a
  // caller can tell the two apart.
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostStartFailed)) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("InitRemoteControl failed: 0x80004005"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("no receiver device is installed"), std::string::npos) << run.err;
  // The limit is the 10 seconds given as --timeout, in milliseconds. A run that reported the
  // failure only after waiting out its timeout would fail here.
  EXPECT_LT(run.milliseconds, 10000u) << "a failed start does not wait for the timeout";
}

TEST(RcmonLibrary, MissingLibraryExitsThree) {
  const std::string path = "Z:\\nonexistent\\QuorlinPCIRC.dll";
  ChildResult run = RunChild(kRcmon, {"--dll", path, "--timeout", "5"}, kRunLimitMs);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostStartFailed));
  // The message must carry the path as given on the command line, which shows that --dll was used
  // and not a default library.
  EXPECT_NE(run.err.find("cannot load " + path), std::string::npos) << run.err;
}

TEST(RcmonLibrary, LibraryWithoutTheExportsExitsThree) {
  char system[MAX_PATH];
  ASSERT_NE(GetSystemDirectoryA(system, MAX_PATH), 0u);
  // version.dll is a Windows system library that loads but has no InitRemoteControl, so the run
  // gets past loading and fails at the export lookup. The message differs from the one for a
  // library that cannot be loaded.
  const std::string path = std::string(system) + "\\version.dll";
  ChildResult run = RunChild(kRcmon, {"--dll", path, "--timeout", "5"}, kRunLimitMs);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostStartFailed));
  EXPECT_NE(run.err.find("does not export InitRemoteControl"), std::string::npos) << run.err;
}

}  // namespace
