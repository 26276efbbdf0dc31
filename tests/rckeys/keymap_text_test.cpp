// SPDX-License-Identifier: MIT
// The keymap file's bytes: every encoding and line end read to the same bindings and problems
// as its plain twin, or refused with its own message; and a Learn merged into a keymap's text,
// its LIRC names included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "default_keymap.h"
#include "ini_index.h"
#include "keymap.h"
#include "keymap_merge.h"
#include "keymap_text.h"
#include "learn_session.h"
#include "lirc_config.h"
#include "lirc_namespace.h"

namespace {

// The plain twin: LF lines, ASCII, a binding of each kind and one problem.
const std::string kPlain =
    "; rckeys\n[keys]\n0x20=ctrl+VK_UP\n0x21=VK_UPP\n[vlc.exe]\n0x20=n\n[other]\n";

// Widens each character to one 16-bit unit by adding a zero high byte, so "n" becomes 6E 00. That
// is right for ASCII alone; a UTF-8 sequence would be split into wrong characters. Without the
// mark the result is the case the decoder must refuse.
std::string Utf16Le(const std::string& ascii, bool mark = true) {
  std::string bytes = mark ? "\xFF\xFE" : "";
  // The braces build a string of exactly two characters, NUL included; a string literal converted
  // the usual way would end at the NUL.
  for (char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

// The same widening with the zero byte first, so "n" becomes 00 6E.
std::string Utf16Be(const std::string& ascii) {
  std::string bytes = "\xFE\xFF";
  for (char c : ascii) bytes += std::string{'\0', c};
  return bytes;
}

// Works on single bytes, so it has to run before the text is widened: the table calls Utf16Le on
// its result, which turns CR LF into 0D 00 0A 00.
std::string WithEnds(std::string text, const std::string& end) {
  std::string out;
  for (char c : text) out += c == '\n' ? end : std::string(1, c);
  return out;
}

// What a text was read as, flattened to values that can be compared directly between two
// encodings.
struct Reading {
  std::vector<KeymapProblem> problems;
  std::vector<std::string> sections;  // name: key=value ...
};

// Lists the indexing problems first and the building ones after them, which fixes the order the
// tests expect.
Reading Read(const KeymapText& text) {
  Reading reading;
  IniIndex index = IndexIniText(text.text);
  KeymapBuild build = BuildKeymap(index.sections);
  reading.problems = index.problems;
  reading.problems.insert(reading.problems.end(), build.problems.begin(), build.problems.end());
  for (const IniSection& section : index.sections) {
    std::string line = section.name + ":";
    // The line number goes into the string too, so two readings match only if their bindings stand
    // on the same lines: the plain twin's first binding ends in @3.
    for (const IniEntry& entry : section.entries) line += " " + entry.key + "=" + entry.value + "@" + std::to_string(entry.line);
    reading.sections.push_back(line);
  }
  return reading;
}

struct TextCase {
  const char* name;
  std::string bytes;
  std::string error;  // empty: reads as the plain twin
};

class KeymapBytes : public testing::TestWithParam<TextCase> {};

TEST_P(KeymapBytes, ReadAsThePlainTwinOrRefused) {
  KeymapText text = DecodeKeymapText(GetParam().bytes);
  // A refused text has no reading to compare, so the test ends once the message matches.
  if (!GetParam().error.empty()) {
    EXPECT_FALSE(text.ok);
    EXPECT_EQ(text.error, GetParam().error);
    return;
  }
  ASSERT_TRUE(text.ok) << text.error;
  // The twin goes through the same decoding and parsing, so a difference can come only from the
  // row's bytes. Its bad lines have to come back as the same problems.
  Reading twin = Read(DecodeKeymapText(kPlain));
  Reading reading = Read(text);
  EXPECT_EQ(reading.sections, twin.sections);
  EXPECT_EQ(reading.problems, twin.problems);
}

// The ending shared by the refusals. It is a char array, so the text before it has to be a
// std::string for + to join them.
constexpr char kSave[] = "; save it as UTF-8 (or Unicode, UTF-16 LE)";

// The refused rows differ in what gives them away: FC can't occur in UTF-8, and C3 opens a
// two-byte sequence that the line end cuts off. The NULs are built by count because a literal
// would stop at the first one.
INSTANTIATE_TEST_SUITE_P(
    Files, KeymapBytes,
    testing::Values(
        TextCase{"Plain", kPlain, ""}, TextCase{"CrLf", WithEnds(kPlain, "\r\n"), ""},
        TextCase{"LoneCr", WithEnds(kPlain, "\r"), ""},
        TextCase{"Utf8WithMark", "\xEF\xBB\xBF" + WithEnds(kPlain, "\r\n"), ""},
        TextCase{"Utf16LeWithMark", Utf16Le(WithEnds(kPlain, "\r\n")), ""},
        TextCase{"Utf16LeLoneCr", Utf16Le(WithEnds(kPlain, "\r")), ""},
        TextCase{"Utf16Be", Utf16Be(kPlain), std::string("is UTF-16 big-endian (Unicode big endian)") + kSave},
        TextCase{"Utf16WithoutMark", Utf16Le(kPlain, false),
                 std::string("looks like UTF-16 text without its byte-order mark") + kSave},
        TextCase{"AnsiCharacters", "[keys]\n0x20=run \"C:\\apps\\M\xFCsik.exe\"\n",
                 std::string("is neither UTF-8 nor ASCII (characters of an ANSI code page?)") + kSave},
        TextCase{"BrokenUtf8AfterMark", "\xEF\xBB\xBF[keys]\n\xC3\n",
                 std::string("has a UTF-8 mark but is not UTF-8 text") + kSave},
        TextCase{"OnlyNuls", std::string(64, '\0'),
                 std::string("holds nothing but NUL bytes (a write cut short?)") + kSave}),
    [](const testing::TestParamInfo<TextCase>& test) { return std::string(test.param.name); });

TEST(KeymapBytes, Utf8WithoutMarkKeepsItsCharacters) {
  KeymapText text = DecodeKeymapText("[keys]\n0x20=run \"C:\\apps\\M\xC3\xBCsik.exe\"\n");
  ASSERT_TRUE(text.ok) << text.error;
  KeymapBuild build = BuildKeymap(IndexIniText(text.text).sections);
  ASSERT_TRUE(build.problems.empty());
  EXPECT_EQ(build.keymap.Lookup("", 0x20).program, "C:\\apps\\M\xC3\xBCsik.exe");
  // C3 BC is one character, so it has to become a single UTF-16 unit and then the same two bytes
  // again.
  EXPECT_EQ(DecodeKeymapText(EncodeKeymapText(text.text, KeymapEncoding::kUtf16Le)).text, text.text);
}

// A NUL, a lone CR before a section, and a long line are each a problem of their own line, the
// same in every reading.
TEST(KeymapBytes, NulsLoneCrsAndLongLinesAreProblemsOfTheirLine) {
  const std::string text = "[keys]\n0x01=VK_UP" + std::string(1, '\0') + "junk\n0x02=VK_DOWN\r[other]\n0x03=A ; " +
                           std::string(520, 'x') + "\n";
  for (const std::string& bytes : {text, Utf16Le(text)}) {
    KeymapText decoded = DecodeKeymapText(bytes);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    Reading reading = Read(decoded);
    EXPECT_EQ(reading.problems, (std::vector<KeymapProblem>{
                                    {2, "the line holds a NUL character"},
                                    {5, "the line is longer than 512 characters"},
                                    {4, "[other] is neither [keys] nor a program's executable name, [NAME.exe]"}}));
  }
}

// A keymap's text before and after a merge. The texts are compared whole, so comments, blank lines
// and line ends count.
struct MergeCase {
  const char* name;
  std::string before;
  std::vector<LearnedBinding> learned;
  std::string after;
};

class LearnMerge : public testing::TestWithParam<MergeCase> {};

TEST_P(LearnMerge, ChangesOnlyTheLearnedActions) {
  // The last argument is the line end for lines the merge adds; existing lines keep their own, so
  // a CR LF line can stand among LF ones.
  EXPECT_EQ(MergeLearned(GetParam().before, GetParam().learned, "\r\n"), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LearnMerge,
    testing::Values(
        MergeCase{"IntoNothing", "", {{0x50, "VK_UP"}}, "[keys]\r\n0x50=VK_UP\r\n"},
        MergeCase{"OldButtonGoesNewOneComesAfterTheLastBinding",
                  "; mine\n[keys]\n0x26=VK_UP\n; comment\n0x70=VK_F1\n\n[vlc.exe]\n0x26=n\n",
                  {{0x50, "VK_UP"}},
                  "; mine\n[keys]\n; comment\n0x70=VK_F1\n0x50=VK_UP\r\n\n[vlc.exe]\n0x26=n\n"},
        MergeCase{"AMovedButtonTakesTheActionInItsLine", "[keys]\r\n0x70=VK_F1\r\n0x71=VK_F2\r\n",
                  {{0x70, "VK_DOWN"}}, "[keys]\r\n0x70=VK_DOWN\r\n0x71=VK_F2\r\n"},
        MergeCase{"NoKeysSectionYet", "[vlc.exe]\r\n0x20=n", {{0x20, "VK_PRIOR"}},
                  "[vlc.exe]\r\n0x20=n\r\n[keys]\r\n0x20=VK_PRIOR\r\n"},
        MergeCase{"NothingLearned", "[keys]\n0x26=VK_UP\n", {}, "[keys]\n0x26=VK_UP\n"},
        // A binding put out of use with a comment mark stays a comment, whatever it names.
        MergeCase{"CommentsThatHoldBindingsStay", "[keys]\n;0x26=VK_UP\n  # 0x50=VK_DOWN\n0x70=VK_F1\n",
                  {{0x50, "VK_UP"}}, "[keys]\n;0x26=VK_UP\n  # 0x50=VK_DOWN\n0x70=VK_F1\n0x50=VK_UP\r\n"},
        // LIRC's names follow the buttons: the learned one takes the action's name in its line,
        // the one that had the name, or the action, loses its line.
        MergeCase{"ALearnedButtonTakesItsLircName",
                  "[keys]\n0x50=VK_UP\n0x51=VK_UP\n0x0C=none\n[buttons]\n0x0C=KEY_POWER\n0x50=KEY_UP\n"
                  "0x51=KEY_F13\n;0x52=KEY_UP\n0x0D=KEY_MUTE\n",
                  {{0x0C, "VK_UP", "KEY_UP"}},
                  "[keys]\n0x0C=VK_UP\n[buttons]\n0x0C=KEY_UP\n;0x52=KEY_UP\n0x0D=KEY_MUTE\n"},
        MergeCase{"ANewLircNameComesAfterTheLastName", "[buttons]\n0x70=KEY_F1\n\n[keys]\n0x70=VK_F1\n",
                  {{0x71, "VK_UP", "KEY_UP"}, {0x70, "VK_DOWN", "KEY_DOWN"}},
                  "[buttons]\n0x70=KEY_DOWN\n0x71=KEY_UP\r\n\n[keys]\n0x70=VK_DOWN\n0x71=VK_UP\r\n"},
        MergeCase{"NoButtonsSectionGetsNone", "[keys]\n0x50=VK_UP\n", {{0x0C, "VK_UP", "KEY_UP"}},
                  "[keys]\n0x0C=VK_UP\r\n"}),
    [](const testing::TestParamInfo<MergeCase>& test) { return std::string(test.param.name); });

// Up learned on Power's button of the default keymap: LIRC then names that button KEY_UP, and
// neither Up's old button nor Power's name is left; every other byte of the file stays.
TEST(LearnMerge, OverTheDefaultKeymapLircNamesTheLearnedButton) {
  const std::string defaults = kDefaultKeymap;
  LearnSession session(LearnedBindingsOf(IndexIniText(defaults).sections));
  ASSERT_STREQ(session.Step().name, "Up");
  ASSERT_EQ(session.Press(0x0C), LearnSession::Answer::kBound);
  const std::string merged = MergeLearned(defaults, session.Learned(), "\n");

  std::string expected = defaults;
  auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = expected.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    expected.replace(at, from.size(), to);
  };
  replace("\n0x50=VK_UP\n", "\n");
  replace("\n0x57=VK_RETURN\n", "\n0x57=VK_RETURN\n0x0C=VK_UP\n");
  replace("\n0x0C=KEY_POWER\n", "\n0x0C=KEY_UP\n");
  replace("\n0x50=KEY_UP\n", "\n");
  EXPECT_EQ(merged, expected);

  IniIndex index = IndexIniText(merged);
  EXPECT_TRUE(index.problems.empty());
  LircConfigBuild lirc = TakeLircSections(&index.sections);
  EXPECT_TRUE(lirc.problems.empty());
  EXPECT_EQ(lirc.config.buttons[0x0C], "KEY_UP");
  EXPECT_EQ(lirc.config.buttons[0x50], "");
  KeymapBuild keymap = BuildKeymap(index.sections);
  EXPECT_TRUE(keymap.problems.empty());
}

// Every step's LIRC name is one that LIRC's clients know, so that the learned keymap reads.
TEST(LearnMerge, EveryStepsLircNameIsInLircsNamespace) {
  for (const LearnStep& step : kLearnSteps) EXPECT_TRUE(IsLircButtonName(step.lircButton)) << step.name;
}

}  // namespace
