// SPDX-License-Identifier: MIT
// The file functions' form of a full path. Wine takes long paths without "\\?\", so only this
// table sees a long path that would fail on Windows.
#include <gtest/gtest.h>

#include <string>

#include "paths.h"

namespace {

// A path of exactly length characters: head, folders of 49 characters, a name ending in tail.
std::wstring Long(const std::wstring& head, size_t length, const std::wstring& tail = L"keys.ini") {
  std::wstring path = head;
  const size_t fill = length - head.size() - tail.size();
  for (size_t i = 0; i < fill; ++i) path += (i + 1) % 50 == 0 && i + 1 != fill ? L'\\' : L'x';
  return path + tail;
}

std::wstring Slashed(std::wstring path) {
  for (wchar_t& c : path) c = c == L'\\' ? L'/' : c;
  return path;
}

struct PathCase {
  const char* name;
  std::wstring path;
  std::wstring expected;  // empty: the path as it is
};

class FileApiPathForm : public testing::TestWithParam<PathCase> {};

TEST_P(FileApiPathForm, PrefixesOnlyALongFullPath) {
  const std::wstring& expected = GetParam().expected.empty() ? GetParam().path : GetParam().expected;
  EXPECT_EQ(FileApiPath(GetParam().path), expected);
}

// 260 is MAX_PATH; CreateDirectoryW stops at 248, 12 fewer.
const std::wstring kDrive300 = Long(L"C:\\Users\\owner\\", 300);
const std::wstring kShare300 = Long(L"\\\\server\\share\\", 300);
const std::wstring kCyrillic = Long(L"D:\\\x041F\x0443\x043B\x044C\x0442\\", 270, L"\x043A\x043B\x0430\x0432\x0438\x0448\x0438.ini");

INSTANTIATE_TEST_SUITE_P(
    Paths, FileApiPathForm,
    testing::Values(
        PathCase{"ShortDrive", L"C:\\Users\\owner\\keys.ini", L""},
        PathCase{"ShortShare", L"\\\\server\\share\\keys.ini", L""},
        PathCase{"DriveJustShortOfAFolderLimit", Long(L"C:\\", 247), L""},
        PathCase{"DriveAtTheFolderLimit", Long(L"C:\\", 248), L"\\\\?\\" + Long(L"C:\\", 248)},
        PathCase{"DriveAtMaxPath", Long(L"C:\\", 260), L"\\\\?\\" + Long(L"C:\\", 260)},
        PathCase{"LongDrive", kDrive300, L"\\\\?\\" + kDrive300},
        PathCase{"LongDriveWithSlashes", Slashed(kDrive300), L"\\\\?\\" + kDrive300},
        PathCase{"LongShare", kShare300, L"\\\\?\\UNC\\" + kShare300.substr(2)},
        PathCase{"LongShareWithSlashes", Slashed(kShare300), L"\\\\?\\UNC\\" + kShare300.substr(2)},
        PathCase{"LongInAnyLanguage", kCyrillic, L"\\\\?\\" + kCyrillic},
        PathCase{"LongPrefixed", L"\\\\?\\" + kDrive300, L""},
        PathCase{"LongPrefixedShare", L"\\\\?\\UNC\\" + kShare300.substr(2), L""},
        PathCase{"LongDevice", L"\\\\.\\" + kDrive300, L""},
        PathCase{"LongRelative", Long(L"folder\\", 300), L""}),
    [](const testing::TestParamInfo<PathCase>& test) { return std::string(test.param.name); });

TEST(FileApiPathForm, TheLengthsAreExact) {
  EXPECT_EQ(Long(L"C:\\", 247).size(), 247u);
  EXPECT_EQ(Long(L"C:\\", 248).size(), 248u);
  EXPECT_EQ(kCyrillic.size(), 270u);
}

}  // namespace
