// SPDX-License-Identifier: MIT
// The keymap language without Windows: each line to its binding or its problem, sections and
// their precedence, key names both ways, and the strokes of one press.
#include <gtest/gtest.h>

#include <string>

#include "action.h"
#include "ini_index.h"
#include "key_names.h"
#include "key_strokes.h"
#include "keymap.h"

namespace {

// Turns keymap text into bindings and problems and compares both with what each line should give.
// Build runs the two stages, IndexIniText for lines and sections and then BuildKeymap for their
// meaning, and puts the indexing problems ahead of the building ones, so a list holding both need
// not be in line order. The KeymapLine table tries one case at a time under [keys], while the
// KeymapFile and KeymapSections tests use whole texts to check line numbers and precedence. The
// rest checks that key names survive a round trip and that a press becomes the right sequence of
// strokes.
KeymapBuild Build(const std::string& text) {
  IniIndex index = IndexIniText(text);
  KeymapBuild build = BuildKeymap(index.sections);
  build.problems.insert(build.problems.begin(), index.problems.begin(), index.problems.end());
  return build;
}

// The expected action for a "run" line. The path is given without its quotes, while the arguments
// keep theirs, as in --full "screen 2".
Action Run(std::string program, std::string arguments = "") {
  Action action;
  action.kind = ActionKind::kStartProgram;
  action.program = std::move(program);
  action.arguments = std::move(arguments);
  return action;
}

// One row of the line table, made by Good or Bad. A row expects either a binding or a problem, and
// problem.line tells the test which.
struct LineCase {
  const char* name;
  std::string lines;  // after "[keys]\n", so the first is line 2
  // Bad leaves this 0, and the test doesn't look at it for such a row.
  uint8_t key;        // the byte bound, when good
  Action action;
  KeymapProblem problem;  // line 0: none expected
};

// "C:\" is 3 characters and ".exe" 4, so 3 + 252 + 4 = 259, the longest path accepted;
// RunPathTooLong uses 253 for one too many. It must stay above kLines, which copies it: globals of
// one file are initialised in the order they are defined.
const std::string kLongPath = "C:\\" + std::string(252, 'x') + ".exe";  // 259 characters

LineCase Good(const char* name, std::string lines, uint8_t key, Action action) {
  return {name, std::move(lines), key, std::move(action), {}};
}

LineCase Bad(const char* name, std::string lines, int line, std::string message) {
  return {name, std::move(lines), 0, {}, {line, std::move(message)}};
}

const LineCase kLines[] = {
    Good("MediaKey", "0x0C=VK_VOLUME_MUTE", 0x0C, KeyPressAction(0xAD)),
    Good("Modifier", "0x20=ctrl+VK_UP", 0x20, KeyPressAction(0x26, kCtrl)),
    Good("DecimalSpacesAndCase", "32 = Shift + a", 0x20, KeyPressAction('A', kShift)),
    Good("EveryModifier", "0xff=win+shift+alt+ctrl+VK_F24", 0xFF,
         KeyPressAction(0x87, kCtrl | kAlt | kShift | kWin)),
    Good("ShortHexAndDigit", "0x0=7", 0x00, KeyPressAction('7')),
    Good("LowerCaseName", "0x12=vk_prior", 0x12, KeyPressAction(0x21)),
    Good("PlayPause", "0x35=VK_MEDIA_PLAY_PAUSE", 0x35, KeyPressAction(0xB3)),
    Good("Nothing", "0x10=none", 0x10, Action{}),
    Good("CommentsAndBlankLinesAround", "; Power\n\n# as well\n0x0C=alt+VK_F4", 0x0C,
         KeyPressAction(0x73, kAlt)),
    Good("Program", "0x13=run \"C:\\Program Files\\TV\\tv.exe\" --full \"screen 2\"", 0x13,
         Run("C:\\Program Files\\TV\\tv.exe", "--full \"screen 2\"")),
    Good("LongestPath", "0x15=run \"" + kLongPath + "\"", 0x15, Run(kLongPath)),

    Bad("KeyTooBig", "0x100=VK_UP", 2, "\"0x100\" is not a key byte, 0x00 to 0xFF"),
    Bad("DecimalTooBig", "256=VK_UP", 2, "\"256\" is not a key byte, 0x00 to 0xFF"),
    Bad("KeyNotHex", "0xG1=VK_UP", 2, "\"0xG1\" is not a key byte, 0x00 to 0xFF"),
    Bad("KeyNegative", "-1=VK_UP", 2, "\"-1\" is not a key byte, 0x00 to 0xFF"),
    Bad("KeyMissing", "=VK_UP", 2, "\"\" is not a key byte, 0x00 to 0xFF"),
    Bad("ActionMissing", "0x20=", 2, "no action after \"=\""),
    Bad("UnknownVkName", "0x20=VK_UPP", 2, "unknown key name \"VK_UPP\""),
    Bad("UnknownPlainName", "0x20=Up", 2, "unknown key name \"Up\""),
    Bad("TwoLetters", "0x20=AB", 2, "unknown key name \"AB\""),
    Bad("UnknownModifier", "0x20=crtl+VK_UP", 2, "unknown modifier \"crtl\" (ctrl, alt, shift or win)"),
    Bad("KeyBeforeModifier", "0x20=VK_UP+alt", 2, "unknown modifier \"VK_UP\" (ctrl, alt, shift or win)"),
    Bad("ModifierTwice", "0x20=ctrl+Ctrl+VK_UP", 2, "modifier \"ctrl\" given twice"),
    Bad("ModifierAlone", "0x20=ctrl+", 2, "no key after the last \"+\""),
    Bad("PlusFirst", "0x20=+VK_UP", 2, "a \"+\" without a modifier before it"),
    Bad("RunUnquoted", "0x20=run C:\\tv.exe", 2,
        "run needs a quoted full path to a program: run \"C:\\Folder\\Program.exe\""),
    Bad("RunNothing", "0x20=run", 2,
        "run needs a quoted full path to a program: run \"C:\\Folder\\Program.exe\""),
    Bad("RunUnclosed", "0x20=run \"C:\\tv.exe", 2, "the program's path lacks its closing quote"),
    Bad("RunRelative", "0x20=run \"tv.exe\"", 2, "\"tv.exe\" is not a full path (C:\\...)"),
    Bad("RunDriveRelative", "0x20=run \"C:tv.exe\"", 2,
        "\"C:tv.exe\" is relative to the drive's current folder; give its full path (C:\\...)"),
    Bad("RunOnAShare", "0x14=RUN \"\\\\server\\apps\\tv.exe\"", 2,
        "\"\\\\server\\apps\\tv.exe\" is on a network share or device; rckeys starts programs from a local drive (C:\\...)"),
    Bad("RunDeviceNamespace", "0x20=run \"\\\\.\\C:\\tv.exe\"", 2,
        "\"\\\\.\\C:\\tv.exe\" is on a network share or device; rckeys starts programs from a local drive (C:\\...)"),
    Bad("RunScript", "0x20=run \"C:\\tv.bat\"", 2, "\"C:\\tv.bat\" is not a program (NAME.exe)"),
    Bad("RunBadCharacter", "0x20=run \"C:\\a|b.exe\"", 2, "\"C:\\a|b.exe\" is not a valid path"),
    Bad("RunStream", "0x20=run \"C:\\a.exe:b.exe\"", 2, "\"C:\\a.exe:b.exe\" is not a valid path"),
    Bad("RunGlued", "0x20=run \"C:\\tv.exe\"-x", 2, "a space must follow the program's quoted path"),
    Bad("RunPathTooLong", "0x20=run \"C:\\" + std::string(253, 'x') + ".exe\"", 2,
        "the program's path is longer than 259 characters"),
    Bad("RunArgumentsTooLong", "0x20=run \"C:\\tv.exe\" " + std::string(1025, 'a'), 2,
        "the line is longer than 512 characters"),
    Bad("RunControlCharacter", "0x20=run \"C:\\tv.exe\" a\tb\x01", 2, "control character in the arguments"),
    Bad("LineTooLong", "0x20=VK_UP ; " + std::string(500, 'x'), 2, "the line is longer than 512 characters"),
    Bad("NoEquals", "\n0x20 VK_UP", 3, "not a KEY=ACTION line"),
    Bad("BoundTwice", "0x20=VK_UP\n32=VK_DOWN", 3, "key 0x20 is bound twice in [keys] (first on line 2)"),
    Bad("HeaderUnclosed", "[vlc.exe", 2, "a section header ends in \"]\""),
    Bad("SectionNotAProgram", "[vlc]\n0x20=VK_UP", 2,
        "[vlc] is neither [keys] nor a program's executable name, [NAME.exe]"),
    Bad("SectionWithAPath", "[C:\\vlc.exe]", 2,
        "[C:\\vlc.exe] is neither [keys] nor a program's executable name, [NAME.exe]"),
    Bad("SectionTwice", "[Keys]", 2, "[Keys] appears twice (first on line 1)"),
};

class KeymapLine : public testing::TestWithParam<LineCase> {};

TEST_P(KeymapLine, GivesItsBindingOrItsProblem) {
  const LineCase& test = GetParam();
  KeymapBuild build = Build("[keys]\n" + test.lines + "\n");
  if (test.problem.line == 0) {
    // front() is evaluated only if the check fails, and then the list has an element.
    EXPECT_TRUE(build.problems.empty()) << build.problems.front().message;
    // An empty program name matches no section, so the lookup answers from [keys].
    EXPECT_EQ(build.keymap.Lookup("", test.key), test.action) << FormatAction(build.keymap.Lookup("", test.key));
  } else {
    // Exactly one problem: a bad line must not set off a second message. The assertion also guards
    // the index 0 used below.
    ASSERT_EQ(build.problems.size(), 1u);
    EXPECT_EQ(build.problems[0].line, test.problem.line);
    EXPECT_EQ(build.problems[0].message, test.problem.message);
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, KeymapLine, testing::ValuesIn(kLines),
                         [](const testing::TestParamInfo<LineCase>& test) {
                           // The row's name becomes part of the test's name, so it has to be
                           // unique in the table and made of letters, digits and underscores.
                           return std::string(test.param.name);
                         });

TEST(KeymapFile, BindingBeforeAnySectionIsAProblem) {
  KeymapBuild build = Build("; keymap\n0x20=VK_UP\n[keys]\n");
  EXPECT_EQ(build.problems, (std::vector<KeymapProblem>{{2, "a binding before the first [section]"}}));
}

TEST(KeymapFile, EveryProblemIsReportedWithItsLine) {
  KeymapBuild build = Build("[keys]\r\n0x20=VK_UPP\r\n0x21=VK_DOWN\r\n0x22=crtl+A\r\n");
  EXPECT_EQ(build.problems, (std::vector<KeymapProblem>{{2, "unknown key name \"VK_UPP\""},
                                                        {4, "unknown modifier \"crtl\" (ctrl, alt, shift or win)"}}));
}

TEST(KeymapSections, TheForegroundProgramsSectionOverridesKeys) {
  // Precedence is settled key by key, not section by section. For vlc.exe, 0x20 and 0x21 come from
  // its own section, 0x22 falls back to [keys], and 0x23 exists there alone.
  KeymapBuild build = Build(
      "[keys]\n0x20=VK_UP\n0x21=VK_DOWN\n0x22=VK_LEFT\n"
      "[VLC.exe]\n0x20=ctrl+VK_UP\n0x21=none\n0x23=A\n"
      "[other.exe]\n0x20=B\n");
  ASSERT_TRUE(build.problems.empty()) << build.problems.front().message;
  const Keymap& keymap = build.keymap;
  EXPECT_EQ(keymap.Lookup("vlc.exe", 0x20), KeyPressAction(0x26, kCtrl));
  EXPECT_EQ(keymap.Lookup("Vlc.EXE", 0x20), KeyPressAction(0x26, kCtrl)) << "names ignore case";
  // An explicit none counts as a binding and stops the fallback; without that line the answer
  // would be VK_DOWN from [keys].
  EXPECT_EQ(keymap.Lookup("vlc.exe", 0x21), Action{}) << "none overrides [keys]";
  EXPECT_EQ(keymap.Lookup("vlc.exe", 0x22), KeyPressAction(0x25)) << "what it leaves is [keys]'";
  EXPECT_EQ(keymap.Lookup("vlc.exe", 0x23), KeyPressAction('A'));
  EXPECT_EQ(keymap.Lookup("notepad.exe", 0x20), KeyPressAction(0x26));
  EXPECT_EQ(keymap.Lookup("notepad.exe", 0x23), Action{}) << "another program's binding";
  EXPECT_EQ(keymap.Lookup("", 0x20), KeyPressAction(0x26));
  EXPECT_EQ(keymap.Lookup("other.exe", 0x20), KeyPressAction('B'));
}

TEST(KeymapSections, AKeymapWithoutKeysBindsOnlyItsPrograms) {
  KeymapBuild build = Build("[tv.exe]\n0x01=1\n");
  ASSERT_TRUE(build.problems.empty());
  EXPECT_EQ(build.keymap.Lookup("tv.exe", 0x01), KeyPressAction('1'));
  // A key without a binding gives the same empty action as one bound to none, so Lookup's answer
  // can't tell the two apart.
  EXPECT_EQ(build.keymap.Lookup("vlc.exe", 0x01), Action{});
}

// Every code with a name reads back from the text a keymap writes for it.
TEST(KeyNames, EveryNamedCodeReadsBackFromItsName) {
  int named = 0;
  for (int code = 0; code < 256; ++code) {
    // A code without a name comes back as text starting with 0x, which is how the loop tells the
    // two kinds apart.
    std::string name = KeyCodeName(static_cast<uint8_t>(code));
    // rfind with position 0 can match at the very start alone, so this is a test for the prefix.
    if (name.rfind("0x", 0) == 0) {
      // The hexadecimal text is not a key name, so a keymap can't name such a code as the key to
      // press.
      EXPECT_FALSE(FindKeyCode(name)) << name;
      continue;
    }
    ++named;
    EXPECT_EQ(FindKeyCode(name), static_cast<uint8_t>(code)) << name;
    // Two modifiers make FormatAction write joined text, which the parser must then take apart
    // into the same flags.
    Action action = KeyPressAction(static_cast<uint8_t>(code), kCtrl | kWin);
    KeymapBuild build = Build("[keys]\n0x01=" + FormatAction(action) + "\n");
    EXPECT_EQ(build.keymap.Lookup("", 0x01), action) << FormatAction(action);
  }
  // 36 is 26 letters and 10 digits, 84 the other named codes, 120 together. The loop counts codes,
  // so a second name for the same code doesn't change the sum, but naming a new code does.
  EXPECT_EQ(named, 36 + 84) << "letters, digits and the named keys, each its own code";
}

// One key press and the full list of strokes it should produce, in order.
struct StrokesCase {
  const char* name;
  uint8_t key;
  // Flags joined with |, so a row can't say in which order the modifiers were given; the order of
  // the strokes comes from PlanKeyPress.
  uint8_t modifiers;
  // Each stroke is the key code, then true for a release, then true for an extended key: {0x26,
  // true, true} lets go of the up arrow.
  std::vector<KeyStroke> strokes;
};

class KeyStrokes : public testing::TestWithParam<StrokesCase> {};

TEST_P(KeyStrokes, ModifiersHoldTheKeyOnce) {
  EXPECT_EQ(PlanKeyPress(GetParam().key, GetParam().modifiers), GetParam().strokes);
}

// With n modifiers a press takes 2 * (n + 1) strokes: Ctrl and the up arrow give 4, and three
// modifiers give 8. Modifiers go down before the key and come up after it in reverse, here Ctrl,
// Shift, Win, then Win, Shift, Ctrl. The extended flag belongs to the individual key, so the arrow
// has it while the Ctrl around it does not.
INSTANTIATE_TEST_SUITE_P(
    Presses, KeyStrokes,
    testing::Values(
        StrokesCase{"Letter", 'A', 0, {{'A', false, false}, {'A', true, false}}},
        StrokesCase{"ExtendedArrowWithCtrl",
                    0x26,
                    kCtrl,
                    {{0x11, false, false}, {0x26, false, true}, {0x26, true, true}, {0x11, true, false}}},
        StrokesCase{"MediaKeyIsExtended", 0xB3, 0, {{0xB3, false, true}, {0xB3, true, true}}},
        StrokesCase{"ModifiersReleasedInReverse",
                    0x0D,
                    kShift | kCtrl | kWin,
                    {{0x11, false, false},
                     {0x10, false, false},
                     {0x5B, false, true},
                     {0x0D, false, false},
                     {0x0D, true, false},
                     {0x5B, true, true},
                     {0x10, true, false},
                     {0x11, true, false}}}),
    [](const testing::TestParamInfo<StrokesCase>& test) { return std::string(test.param.name); });

}  // namespace
