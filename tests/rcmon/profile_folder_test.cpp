// SPDX-License-Identifier: MIT
// The report hides the user's profile folder wherever a path begins with it, in any case and any
// language, and leaves a folder alone whose name only begins like it.
#include <gtest/gtest.h>

#include <string>

#include "check_report.h"

namespace {

struct ProfileCase {
  const char* name;
  std::wstring profile;
  std::string text;
  std::string hidden;
};

class HideProfileFolderTest : public testing::TestWithParam<ProfileCase> {};

TEST_P(HideProfileFolderTest, WritesItAsTheVariable) {
  EXPECT_EQ(HideProfileFolder(GetParam().text, GetParam().profile), GetParam().hidden);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HideProfileFolderTest,
    testing::Values(
        ProfileCase{"PathInside", L"C:\\Users\\bob", "  C:\\Users\\bob\\QuorlinPCIRC.dll: 1.0\n",
                    "  %USERPROFILE%\\QuorlinPCIRC.dll: 1.0\n"},
        ProfileCase{"AnyCase", L"C:\\Users\\bob", "c:\\users\\BOB\\a", "%USERPROFILE%\\a"},
        ProfileCase{"GivenWithItsBackslash", L"C:\\Users\\bob\\", "C:\\Users\\bob\\a", "%USERPROFILE%\\a"},
        ProfileCase{"TheFolderItself", L"C:\\Users\\bob", "home C:\\Users\\bob", "home %USERPROFILE%"},
        ProfileCase{"EveryTime", L"C:\\Users\\bob", "C:\\Users\\bob\\a C:\\Users\\bob\\b",
                    "%USERPROFILE%\\a %USERPROFILE%\\b"},
        ProfileCase{"LongerNameStays", L"C:\\Users\\bob", "C:\\Users\\bobby\\a", "C:\\Users\\bobby\\a"},
        ProfileCase{"Cyrillic", L"C:\\Users\\\u041F\u0451\u0442\u0440",
                    "C:\\Users\\\xD0\xBF\xD1\x91\xD1\x82\xD1\x80\\a", "%USERPROFILE%\\a"},
        ProfileCase{"NoProfile", L"", "C:\\Users\\bob\\a", "C:\\Users\\bob\\a"},
        ProfileCase{"DriveAloneIsNoProfile", L"C:\\", "C:\\Windows", "C:\\Windows"}),
    [](const testing::TestParamInfo<ProfileCase>& test) { return std::string(test.param.name); });

}  // namespace
