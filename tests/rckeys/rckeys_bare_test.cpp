// SPDX-License-Identifier: MIT
// rckeys where nothing is registered: start-up failures and their exit statuses, keymap files
// as they are read, a Learn's writes, and --help.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "host_exit_status.h"
#include "keymap_file.h"
#include "options.h"
#include "remote_control_library.h"
#include "rckeys_run.h"
#include "running_child.h"

namespace {

// Starts rckeys as a child process for runs that should end at once, and compares the exit status,
// standard output and standard error, whole or by their beginning. WriteLearnedBindings and
// SystemErrorText are called directly in the test's process instead. The table of start failures
// needs a machine where no receiver is installed, since two of its rows expect InitRemoteControl
// to fail. Keymaps live in a TempFile for the length of a test, so expected texts are built from
// its path.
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
  // After a timeout the status and the output say nothing about the failure under test, so the
  // comparisons are not reached.
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
  EXPECT_EQ(run.out, "");
  // Only the beginning is compared, because the rest of the usage text or the system's own words
  // may follow. substr cuts its length to what is there, so a shorter output compares unequal and
  // does not throw.
  EXPECT_EQ(run.err.substr(0, GetParam().err.size()), GetParam().err);
}

// A keymap or script that cannot be read counts as a usage error; a library that cannot be loaded
// or a missing receiver counts as a failed start.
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

// Keymap files as rckeys reads them: other encodings, empty ones, and bounds. (Every encoding and
// line end against its plain twin: keymap_text_test.cpp.)
struct KeymapFileCase {
  const char* name;
  std::string bytes;
  std::string problems;  // after "rckeys: FILE", each line
};

// Puts the mark FF FE first and widens each byte to a little-endian unit, so "[" becomes 5B 00.
// This is right for ASCII text only.
std::string Utf16(const std::string& text) {
  std::string bytes = "\xFF\xFE";
  // The braces build a string of exactly two chars, the second a real NUL; a string made from a
  // char pointer would end before it.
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
  // The file's path goes before each problem, so the four parts of ManyProblems become four full
  // lines in the order of the file.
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
        KeymapFileCase{"Empty", "", ": binds no button (an empty keymap); rckeys --learn FILE writes one"},
        KeymapFileCase{"NoBindings", "; nothing\r\n[keys]\r\n", ": binds no button (an empty keymap); rckeys --learn FILE writes one"},
        KeymapFileCase{"OtherAfterALoneCr", "[keys]\r0x20=VK_UP\r[other]\r",
                       ":3: [other] is neither [keys] nor a program's executable name, [NAME.exe]"},
        KeymapFileCase{"ManyProblems", "0x01=1\n[keys]\n0x20\n0x300=VK_UP\n[tv.exe]\n0x20=run \"tv.exe\"\n",
                       ":1: a binding before the first [section]\n:3: not a KEY=ACTION line\n"
                       ":4: \"0x300\" is not a key byte, 0x00 to 0xFF\n"
                       ":6: \"tv.exe\" is not a full path (C:\\...)"}),
    [](const testing::TestParamInfo<KeymapFileCase>& test) { return std::string(test.param.name); });

// A Learn's write stopped at any step leaves the old file whole, and no temporary file beside it.
class LearnWriteFault : public testing::TestWithParam<WriteStep> {};
// Indexed by the value of a WriteStep, so the names must stand in the order of the enumerators,
// and a new step needs its name here before it joins the values below.
const char* const kStepNames[] = {"CreateTemporary", "Write", "Flush", "Replace"};

TEST_P(LearnWriteFault, LeavesTheOldFile) {
  const std::string old = "; mine\r\n[keys]\r\n0x26=VK_UP\r\n";
  TempFile keymap(old, ".ini");
  const WriteStep step = GetParam();
  std::string error;
  EXPECT_FALSE(WriteLearnedBindings(keymap.Path(), {{0x50, "VK_UP"}}, &error, &step));
  // Searching backwards from position 0 can match only at the start, so this checks a prefix and
  // leaves the reason after it free.
  EXPECT_EQ(error.rfind("cannot write " + keymap.Path() + ": ", 0), 0u) << error;
  EXPECT_EQ(keymap.Text(), old);
  const std::string folder = keymap.Path().substr(0, keymap.Path().find_last_of('\\') + 1);
  WIN32_FIND_DATAA found;
  // A temporary file would bear the keymap's full name with more after it, ending in .tmp; a
  // single match means that one was left behind.
  HANDLE search = FindFirstFileA((keymap.Path() + ".*.tmp").c_str(), &found);
  // found is filled only when the search succeeds, which is also the only case in which this
  // message is built.
  EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "left behind: " << folder << found.cFileName;
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  // Written whole without the fault.
  ASSERT_TRUE(WriteLearnedBindings(keymap.Path(), {{0x50, "VK_UP"}}, &error)) << error;
  // VK_UP moves from 0x26 to 0x50: the old line goes, the new one takes CRLF like the rest, and
  // the comment stays.
  EXPECT_EQ(keymap.Text(), "; mine\r\n[keys]\r\n0x50=VK_UP\r\n");
}

INSTANTIATE_TEST_SUITE_P(Steps, LearnWriteFault,
                         testing::Values(WriteStep::kCreateTemporary, WriteStep::kWrite, WriteStep::kFlush,
                                         WriteStep::kReplace),
                         [](const testing::TestParamInfo<WriteStep>& test) {
                           return std::string(kStepNames[static_cast<int>(test.param)]);
                         });

// Refused before the first question, and left as it is.
TEST(RckeysLearn, RefusesAKeymapItCannotMergeInto) {
  // The byte 0xFC occurs nowhere in valid UTF-8, so this text is neither ASCII nor UTF-8. The
  // escape ends at the s, which is no hex digit.
  const std::string ansi = "[keys]\n0x20=run \"C:\\M\xFCsik.exe\"\n";
  TempFile keymap(ansi, ".ini");
  ChildResult run = RunningChild(kRckeys, {"--learn", keymap.Path()}).Finish(kQuickRunLimitMs);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostUsageError));
  EXPECT_EQ(run.err, "rckeys: cannot merge into " + keymap.Path() +
                         ": it is neither UTF-8 nor ASCII (characters of an ANSI code page?); save it as UTF-8 (or "
                         "Unicode, UTF-16 LE)\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(keymap.Text(), ansi);
}

TEST(LearnWrite, KeepsTheFilesEncodingAndRefusesOneItCannotRead) {
  // The length is given because the literal holds NUL bytes: 2 for the mark and 2 for each of the
  // 8 characters of [keys], CR and LF make 18.
  TempFile utf16(std::string("\xFF\xFE[\0k\0e\0y\0s\0]\0\r\0\n\0", 18), ".ini");
  std::string error;
  ASSERT_TRUE(WriteLearnedBindings(utf16.Path(), {{0x50, "VK_UP"}}, &error)) << error;
  std::string expected = "\xFF\xFE";
  for (char c : std::string("[keys]\r\n0x50=VK_UP\r\n")) expected += std::string{c, '\0'};
  EXPECT_EQ(utf16.Text(), expected);

  const std::string ansi = "[keys]\n0x20=run \"C:\\M\xFCsik.exe\"\n";
  TempFile unreadable(ansi, ".ini");
  EXPECT_FALSE(WriteLearnedBindings(unreadable.Path(), {{0x50, "VK_UP"}}, &error));
  EXPECT_EQ(unreadable.Text(), ansi);
}

// A system text with an insert takes the path; without one it keeps no marker.
TEST(SystemText, FillsOrDropsItsInserts) {
  // The system's text for this error contains the insert %1, so a percent sign left in either
  // result would be an insert that was neither filled nor dropped.
  const std::string filled = SystemErrorText(ERROR_BAD_EXE_FORMAT, L"C:\\apps\\tv.exe");
  EXPECT_NE(filled.find("C:\\apps\\tv.exe"), std::string::npos) << filled;
  EXPECT_EQ(filled.find('%'), std::string::npos) << filled;
  const std::string bare = SystemErrorText(ERROR_BAD_EXE_FORMAT);
  EXPECT_FALSE(bare.empty());
  EXPECT_EQ(bare.find('%'), std::string::npos) << bare;
}

TEST(RckeysHelp, PrintsUsageAndExitsZero) {
  ChildResult run = RunningChild(kRckeys, {"--help"}).Finish(kQuickRunLimitMs);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone));
  // Asked-for help goes to standard output with a status of success, while a usage error puts the
  // usage on standard error after its reason.
  EXPECT_EQ(run.out, kRckeysUsage);
}

}  // namespace
