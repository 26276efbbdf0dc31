// rcmon as a user runs it where nothing is registered: its options, its usage and script errors,
// and its exit status when remote control cannot start.
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "exit_status.h"
#include "options.h"
#include "rcmon_child.h"
#include "simulator_script.h"

namespace {

// --- The command line -------------------------------------------------------------------------

struct OptionsCase {
  const char* name;
  Arguments arguments;
  std::string script;
  std::optional<uint32_t> count;
  std::optional<uint32_t> timeout;
  std::string dll;
  bool help;
};

class RcmonOptionsParse : public testing::TestWithParam<OptionsCase> {};

TEST_P(RcmonOptionsParse, GivesTheOptions) {
  const OptionsCase& test = GetParam();
  RcmonOptionsResult parsed = ParseRcmonOptions(test.arguments);
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.options.script, test.script);
  EXPECT_EQ(parsed.options.count, test.count);
  EXPECT_EQ(parsed.options.timeoutSeconds, test.timeout);
  EXPECT_EQ(parsed.options.dll, test.dll);
  EXPECT_EQ(parsed.options.help, test.help);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RcmonOptionsParse,
    testing::Values(
        OptionsCase{"Nothing", {}, "", std::nullopt, std::nullopt, "", false},
        OptionsCase{"All",
                    {"--script", "a b.rcsim", "--count", "5", "--timeout", "60", "--dll", "x.dll"},
                    "a b.rcsim", 5u, 60u, "x.dll", false},
        OptionsCase{"EqualsForm", {"--count=1", "--timeout=4294967295", "--script=s=1.rcsim"},
                    "s=1.rcsim", 1u, 4294967295u, "", false},
        OptionsCase{"ValueLooksLikeAnOption", {"--script", "--count"}, "--count", std::nullopt,
                    std::nullopt, "", false},
        OptionsCase{"Help", {"--help"}, "", std::nullopt, std::nullopt, "", true},
        OptionsCase{"ShortHelp", {"-h", "--count", "2"}, "", 2u, std::nullopt, "", true}),
    [](const testing::TestParamInfo<OptionsCase>& test) { return std::string(test.param.name); });

struct UsageErrorCase {
  const char* name;
  Arguments arguments;
  const char* names;  // what the message must name
};

const UsageErrorCase kUsageErrors[] = {
    {"CountWithoutValue", {"--count"}, "--count"},
    {"CountZero", {"--count", "0"}, "--count"},
    {"CountNegative", {"--count", "-1"}, "--count"},
    {"CountNotANumber", {"--count", "five"}, "five"},
    {"CountTooBig", {"--count", "4294967296"}, "--count"},
    {"CountWithSpace", {"--count", " 5"}, "--count"},
    {"TimeoutFraction", {"--timeout", "1.5"}, "--timeout"},
    {"TimeoutEmpty", {"--timeout="}, "--timeout"},
    {"CountTwice", {"--count", "2", "--count", "3"}, "--count"},
    {"ScriptTwice", {"--script", "a", "--script", "b"}, "--script"},
    {"ScriptEmpty", {"--script="}, "--script"},
    {"UnknownOption", {"--verbose"}, "--verbose"},
    {"StrayArgument", {"keys.rcsim"}, "keys.rcsim"},
    {"HelpWithValue", {"--help=yes"}, "--help"},
};

class RcmonOptionsReject : public testing::TestWithParam<UsageErrorCase> {};

TEST_P(RcmonOptionsReject, NamesWhatIsWrong) {
  RcmonOptionsResult parsed = ParseRcmonOptions(GetParam().arguments);
  EXPECT_FALSE(parsed.ok);
  EXPECT_NE(parsed.error.find(GetParam().names), std::string::npos) << parsed.error;
}

INSTANTIATE_TEST_SUITE_P(Lines, RcmonOptionsReject, testing::ValuesIn(kUsageErrors),
                         [](const testing::TestParamInfo<UsageErrorCase>& test) {
                           return std::string(test.param.name);
                         });

// --- Usage and script errors: nothing is started ----------------------------------------------

class RcmonUsage : public testing::TestWithParam<UsageErrorCase> {};

TEST_P(RcmonUsage, ExitsTwoWithTheReason) {
  ChildResult run = RunChild(kRcmon, GetParam().arguments, kRunLimitMs);
  ASSERT_TRUE(run.started);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kRcmonUsageError));
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind("rcmon: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(GetParam().names), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("usage: rcmon"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Lines, RcmonUsage, testing::ValuesIn(kUsageErrors),
                         [](const testing::TestParamInfo<UsageErrorCase>& test) {
                           return std::string(test.param.name);
                         });

TEST(RcmonHelp, PrintsUsageAndExitsZero) {
  ChildResult run = RunChild(kRcmon, {"--help"}, kRunLimitMs);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kRcmonDone));
  EXPECT_EQ(run.out, kRcmonUsage);
  EXPECT_EQ(run.err, "");
}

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
  DeleteFileA(path.c_str());
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kRcmonUsageError)) << run.err;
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
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kRcmonUsageError));
  EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
}

// --- Remote control that cannot start ---------------------------------------------------------

TEST(RcmonNoReceiver, ExitsThreeWithTheResultAndItsMeaning) {
  ChildResult run = RunChild(kRcmon, {"--count", "1", "--timeout", "10"}, kRunLimitMs);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kRcmonStartFailed)) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("InitRemoteControl failed: 0x80004005"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("no receiver device is installed"), std::string::npos) << run.err;
  EXPECT_LT(run.milliseconds, 10000u) << "a failed start does not wait for the timeout";
}

TEST(RcmonLibrary, MissingLibraryExitsThree) {
  const std::string path = "Z:\\nonexistent\\QuorlinPCIRC.dll";
  ChildResult run = RunChild(kRcmon, {"--dll", path, "--timeout", "5"}, kRunLimitMs);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kRcmonStartFailed));
  EXPECT_NE(run.err.find("cannot load " + path), std::string::npos) << run.err;
}

TEST(RcmonLibrary, LibraryWithoutTheExportsExitsThree) {
  char system[MAX_PATH];
  ASSERT_NE(GetSystemDirectoryA(system, MAX_PATH), 0u);
  const std::string path = std::string(system) + "\\version.dll";
  ChildResult run = RunChild(kRcmon, {"--dll", path, "--timeout", "5"}, kRunLimitMs);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kRcmonStartFailed));
  EXPECT_NE(run.err.find("does not export InitRemoteControl"), std::string::npos) << run.err;
}

}  // namespace
