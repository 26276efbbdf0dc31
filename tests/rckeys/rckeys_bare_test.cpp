// rckeys where nothing is registered: start-up failures and their exit statuses, keymap files
// the profile functions read, and --help.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "host_exit_status.h"
#include "options.h"
#include "rckeys_run.h"
#include "running_child.h"

namespace {

struct StartCase {
  const char* name;
  std::vector<std::string> arguments;
  DWORD exitCode;
  std::string err;  // what stderr begins with
};

class RckeysStartFailure : public testing::TestWithParam<StartCase> {};

TEST_P(RckeysStartFailure, ExitsWithTheStatusAndTheReason) {
  ChildResult run = RunningChild(kRckeys, GetParam().arguments).Finish(kQuickRunLimitMs);
  ASSERT_TRUE(run.started);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.substr(0, GetParam().err.size()), GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RckeysStartFailure,
    testing::Values(
        StartCase{"UsageError", {"--dry-run", "--learn", "x.ini"}, kHostUsageError,
                  "rckeys: --learn and --dry-run cannot go together\nusage: rckeys"},
        StartCase{"MissingKeymap", {"--dry-run", "--keymap", "Z:\\nonexistent\\k.ini"}, kHostUsageError,
                  "rckeys: Z:\\nonexistent\\k.ini: cannot be read: "},
        StartCase{"BadScript", {"--dry-run", "--script", "Z:\\nonexistent\\s.rcsim"}, kHostUsageError,
                  "rckeys: Z:\\nonexistent\\s.rcsim"},
        StartCase{"MissingLibrary", {"--dry-run", "--dll", "Z:\\nonexistent\\QuorlinPCIRC.dll"}, kHostStartFailed,
                  "rckeys: cannot load Z:\\nonexistent\\QuorlinPCIRC.dll"},
        StartCase{"NoReceiver", {"--foreground", "--timeout", "10"}, kHostStartFailed,
                  "rckeys: InitRemoteControl failed: 0x80004005 (E_FAIL): no receiver device is installed"},
        StartCase{"NoReceiverInTheNotificationArea", {"--timeout", "10"}, kHostStartFailed,
                  "rckeys: InitRemoteControl failed: 0x80004005 (E_FAIL)"}),
    [](const testing::TestParamInfo<StartCase>& test) { return std::string(test.param.name); });

TEST(RckeysStartFailure, AKeymapWithProblemsExitsTwoNamingEachLine) {
  TempFile keymap("[keys]\n0x20=VK_UPP\n\n[vlc]\n", ".ini");
  ChildResult run = RunningChild(kRckeys, {"--dry-run", "--keymap", keymap.Path()}).Finish(kQuickRunLimitMs);
  ASSERT_FALSE(run.timedOut) << run.out << run.err;
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostUsageError));
  EXPECT_EQ(run.err, "rckeys: " + keymap.Path() + ":2: unknown key name \"VK_UPP\"\n" + "rckeys: " + keymap.Path() +
                         ":4: [vlc] is neither [keys] nor a program's executable name, [NAME.exe]\n");
}

// What the profile functions read, checked line by line: files in other encodings, and bounds.
struct KeymapFileCase {
  const char* name;
  std::string bytes;
  std::string problems;  // after "rckeys: FILE", each line
};

std::string Utf16(const std::string& text) {
  std::string bytes = "\xFF\xFE";
  for (char c : text) bytes += std::string{c, '\0'};
  return bytes;
}

class RckeysKeymapFile : public testing::TestWithParam<KeymapFileCase> {};

TEST_P(RckeysKeymapFile, ExitsTwoNamingEachProblem) {
  TempFile keymap(GetParam().bytes, ".ini");
  ChildResult run = RunningChild(kRckeys, {"--dry-run", "--keymap", keymap.Path()}).Finish(kQuickRunLimitMs);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostUsageError));
  std::string expected;
  for (const std::string& problem : SplitLines(GetParam().problems)) expected += "rckeys: " + keymap.Path() + problem + "\n";
  EXPECT_EQ(run.err, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RckeysKeymapFile,
    testing::Values(
        KeymapFileCase{"Utf16", Utf16("[keys]\r\n0x20=VK_UP\r\n0x21=VK_UPP\r\n"), ":3: unknown key name \"VK_UPP\""},
        KeymapFileCase{"Utf8WithMark", "\xEF\xBB\xBF[keys]\n0x20=crtl+VK_UP\n",
                       ":2: unknown modifier \"crtl\" (ctrl, alt, shift or win)"},
        KeymapFileCase{"TooLarge", "[keys]\n" + std::string(65536, ';'), ": is larger than 65536 bytes"},
        KeymapFileCase{"SectionTwice", "[keys]\n0x20=VK_UP\n[vlc.exe]\n[KEYS]\n0x20=VK_DOWN\n",
                       ":4: [KEYS] appears twice (first on line 1)"},
        KeymapFileCase{"ManyProblems", "0x01=1\n[keys]\n0x20\n0x300=VK_UP\n[tv.exe]\n0x20=run \"tv.exe\"\n",
                       ":1: a binding before the first [section]\n:3: not a KEY=ACTION line\n"
                       ":4: \"0x300\" is not a key byte, 0x00 to 0xFF\n"
                       ":6: \"tv.exe\" is not a full path (C:\\... or \\\\server\\...)"}),
    [](const testing::TestParamInfo<KeymapFileCase>& test) { return std::string(test.param.name); });

TEST(RckeysHelp, PrintsUsageAndExitsZero) {
  ChildResult run = RunningChild(kRckeys, {"--help"}).Finish(kQuickRunLimitMs);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone));
  EXPECT_EQ(run.out, kRckeysUsage);
}

}  // namespace
