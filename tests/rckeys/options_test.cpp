// SPDX-License-Identifier: MIT
// rckeys' command line: the modes and files it takes, and what it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"

namespace {

using Arguments = std::vector<std::string>;

// Runs ParseRckeysOptions over tables of argument lists and ReplayArguments over a few options
// filled in by hand, all inside the test's own process. An accepted row goes through
// RckeysOptionsParse, which compares the mode, the files and the numbers; a refused row goes
// through RckeysOptionsReject, which compares the whole error text. Each row becomes a test named
// by its name field, so names must be unique within a table and hold only letters, digits and
// underscores.
struct OptionsCase {
  const char* name;
  Arguments arguments;
  RckeysMode mode;
  std::string keymap;
  std::string script;
  std::optional<uint32_t> count;
  std::optional<uint32_t> timeout;
};

class RckeysOptionsParse : public testing::TestWithParam<OptionsCase> {};

TEST_P(RckeysOptionsParse, GivesTheOptions) {
  const OptionsCase& test = GetParam();
  RckeysOptionsResult parsed = ParseRckeysOptions(test.arguments);
  // A refused line stops the test here with the parser's reason, so the options of a failed parse
  // are not compared.
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.options.mode, test.mode);
  EXPECT_EQ(parsed.options.keymap, test.keymap);
  EXPECT_EQ(parsed.options.script, test.script);
  // Both sides are optional: an option that was not given must be nullopt, and a parser that
  // filled in 0 would fail the row.
  EXPECT_EQ(parsed.options.count, test.count);
  EXPECT_EQ(parsed.options.timeoutSeconds, test.timeout);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RckeysOptionsParse,
    testing::Values(
        OptionsCase{"Nothing", {}, RckeysMode::kTray, "", "", std::nullopt, std::nullopt},
        OptionsCase{"DryRun", {"--dry-run", "--keymap", "a b.ini", "--count=3"}, RckeysMode::kDryRun,
                    "a b.ini", "", 3u, std::nullopt},
        OptionsCase{"Foreground", {"--foreground", "--script=s.rcsim", "--timeout", "9"},
                    RckeysMode::kForeground, "", "s.rcsim", std::nullopt, 9u},
        OptionsCase{"LearnNamesTheKeymap", {"--learn", "mine.ini"}, RckeysMode::kLearn, "mine.ini", "",
                    std::nullopt, std::nullopt},
        OptionsCase{"Exit", {"--exit"}, RckeysMode::kExit, "", "", std::nullopt, std::nullopt},
        OptionsCase{"ExitCopy", {"--exit-copy"}, RckeysMode::kExitCopy, "", "", std::nullopt, std::nullopt},
        OptionsCase{"ExitForUpgrade", {"--exit-for-upgrade"}, RckeysMode::kExitForUpgrade, "", "", std::nullopt,
                    std::nullopt},
        OptionsCase{"StartAfterUpgrade", {"--start-after-upgrade"}, RckeysMode::kStartAfterUpgrade, "", "",
                    std::nullopt, std::nullopt},
        OptionsCase{"Uninstall", {"--uninstall"}, RckeysMode::kUninstall, "", "", std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<OptionsCase>& test) { return std::string(test.param.name); });

struct RejectCase {
  const char* name;
  Arguments arguments;
  const char* error;
};

class RckeysOptionsReject : public testing::TestWithParam<RejectCase> {};

TEST_P(RckeysOptionsReject, SaysWhatIsWrong) {
  RckeysOptionsResult parsed = ParseRckeysOptions(GetParam().arguments);
  EXPECT_FALSE(parsed.ok);
  EXPECT_EQ(parsed.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RckeysOptionsReject,
    testing::Values(
        RejectCase{"TwoModes", {"--dry-run", "--foreground"}, "--foreground and --dry-run cannot go together"},
        RejectCase{"LearnAndDryRun", {"--dry-run", "--learn", "f.ini"}, "--learn and --dry-run cannot go together"},
        RejectCase{"LearnAndKeymap", {"--keymap", "a.ini", "--learn", "b.ini"},
                   "--keymap and --learn name one file, given twice"},
        RejectCase{"LearnWithoutFile", {"--learn"}, "--learn needs a value"},
        RejectCase{"EmptyKeymap", {"--keymap="}, "--keymap needs a file name"},
        RejectCase{"FlagWithValue", {"--dry-run=yes"}, "--dry-run takes no value"},
        RejectCase{"CountZero", {"--count", "0"}, "--count needs a whole number from 1 to 4294967295, not \"0\""},
        RejectCase{"ScriptTwice", {"--script", "a", "--script", "b"}, "--script given twice"},
        RejectCase{"Unknown", {"--verbose"}, "unknown option --verbose"},
        RejectCase{"Stray", {"keys.ini"}, "unexpected argument \"keys.ini\""},
        RejectCase{"ExitAndAMode", {"--exit", "--dry-run"}, "--dry-run and --exit cannot go together"},
        RejectCase{"ExitWithAnOption", {"--exit", "--keymap", "a.ini"}, "--exit takes no other option"},
        RejectCase{"UninstallWithAnOption", {"--dll", "x.dll", "--uninstall"}, "--uninstall takes no other option"},
        RejectCase{"TwoRequests", {"--exit-copy", "--uninstall"}, "--uninstall and --exit-copy cannot go together"}),
    [](const testing::TestParamInfo<RejectCase>& test) { return std::string(test.param.name); });

TEST(RckeysReplay, QuotesWhatItGivesAgain) {
  RckeysOptions options;
  options.keymap = "C:\\My Keys\\rckeys.ini";
  options.script = "Z:\\s.rcsim";
  options.dll = "C:\\x\\QuorlinPCIRC.dll";
  // The first flag of Replay lets the keymap through and the second the script; the library path
  // comes out with either. Only the path with a space is quoted.
  EXPECT_EQ(ReplayArguments(options, Replay{true, false}),
            "--keymap \"C:\\My Keys\\rckeys.ini\" --dll C:\\x\\QuorlinPCIRC.dll");
  EXPECT_EQ(ReplayArguments(options, Replay{false, true}), "--script Z:\\s.rcsim --dll C:\\x\\QuorlinPCIRC.dll");
  // With nothing set the result is empty even with both flags on, not a row of options without
  // values.
  EXPECT_EQ(ReplayArguments(RckeysOptions{}, Replay{true, true}), "");
}

}  // namespace
