// SPDX-License-Identifier: MIT
// rcmon's command line: what it gives and what it refuses.
#include <gtest/gtest.h>

#include <string>

#include "options.h"
#include "rcmon_usage_errors.h"

namespace {

// Checks ParseRcmonOptions against two tables: command lines it must accept, with the value
// expected for each option, and command lines it must refuse, with text the error must contain.
// Each row runs as a separate test named after it. An accepted row states the unset options too,
// so a value that turns up unasked fails.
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
  // Stops this row at a refusal and prints the parser's error, since comparing options would then
  // say nothing useful.
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.options.script, test.script);
  EXPECT_EQ(parsed.options.count, test.count);
  EXPECT_EQ(parsed.options.timeoutSeconds, test.timeout);
  EXPECT_EQ(parsed.options.dll, test.dll);
  EXPECT_EQ(parsed.options.help, test.help);
}

// Among the edge rows, --script=s=1.rcsim is split at the first equals sign only, 4294967295 is
// the largest value 32 bits hold, and -h does not stop the parsing, so the count of 2 after it is
// still expected.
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

struct ModeCase {
  const char* name;
  Arguments arguments;
  RcmonMode mode;
  std::string report;
};

class RcmonModeParse : public testing::TestWithParam<ModeCase> {};

TEST_P(RcmonModeParse, GivesTheMode) {
  RcmonOptionsResult parsed = ParseRcmonOptions(GetParam().arguments);
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.options.mode, GetParam().mode);
  EXPECT_EQ(parsed.options.report, GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RcmonModeParse,
    testing::Values(ModeCase{"KeysByDefault", {"--count", "2"}, RcmonMode::kKeys, ""},
                    ModeCase{"Check", {"--check", "--timeout", "30"}, RcmonMode::kCheck, ""},
                    ModeCase{"Raw", {"--count", "5", "--raw"}, RcmonMode::kRaw, ""},
                    ModeCase{"ReportChecks", {"--report", "C:\\a b\\r.txt"}, RcmonMode::kCheck, "C:\\a b\\r.txt"},
                    ModeCase{"ReportEqualsForm", {"--report=r=1.txt"}, RcmonMode::kCheck, "r=1.txt"}),
    [](const testing::TestParamInfo<ModeCase>& test) { return std::string(test.param.name); });

class RcmonOptionsReject : public testing::TestWithParam<UsageErrorCase> {};

TEST_P(RcmonOptionsReject, NamesWhatIsWrong) {
  RcmonOptionsResult parsed = ParseRcmonOptions(GetParam().arguments);
  EXPECT_FALSE(parsed.ok);
  // Looks for a substring, so the message may be reworded as long as it still names the culprit.
  EXPECT_NE(parsed.error.find(GetParam().names), std::string::npos) << parsed.error;
}

INSTANTIATE_TEST_SUITE_P(Lines, RcmonOptionsReject, testing::ValuesIn(kUsageErrors),
                         [](const testing::TestParamInfo<UsageErrorCase>& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
