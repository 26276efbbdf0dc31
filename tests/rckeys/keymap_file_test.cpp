// SPDX-License-Identifier: MIT
// A Learn written into a keymap file keeps the file's encoding, byte-order mark and characters.
// (UTF-16 LE and a file that cannot be read: rckeys_bare_test.cpp.)
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keymap_file.h"
#include "paths.h"
#include "test_folder.h"

namespace {

struct EncodingCase {
  const char* name;
  std::string before;
  std::string after;
};

class LearnWriteEncoding : public testing::TestWithParam<EncodingCase> {};

TEST_P(LearnWriteEncoding, KeepsTheFilesOwn) {
  TestFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  ASSERT_TRUE(folder.Write(L"keys.ini", GetParam().before));
  std::string error;
  ASSERT_TRUE(WriteLearnedBindings(PathText(folder.Path() + L"keys.ini"), {{0x50, "VK_UP"}}, &error)) << error;
  EXPECT_EQ(folder.Read(L"keys.ini"), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LearnWriteEncoding,
    testing::Values(EncodingCase{"Utf8WithMark", "\xEF\xBB\xBF; Gr\xC3\xBC\xC3\x9F" "e\r\n[keys]\r\n0x26=VK_UP\r\n",
                                 "\xEF\xBB\xBF; Gr\xC3\xBC\xC3\x9F" "e\r\n[keys]\r\n0x50=VK_UP\r\n"},
                    EncodingCase{"Utf8WithoutMark", "; Gr\xC3\xBC\xC3\x9F" "e\n[keys]\n0x26=VK_UP\n",
                                 "; Gr\xC3\xBC\xC3\x9F" "e\n[keys]\n0x50=VK_UP\n"}),
    [](const testing::TestParamInfo<EncodingCase>& test) { return std::string(test.param.name); });

}  // namespace
