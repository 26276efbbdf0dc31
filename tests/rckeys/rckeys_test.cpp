// rckeys as a user runs it under Wine, with the receiver simulator playing the remote: keys
// injected into the foreground program, per-program sections, the dry run, the wizard, the
// menu's commands, the keymap read again, and Ctrl+C. (Where nothing is registered:
// rckeys_bare_test.cpp.)
#include <windows.h>

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "command_line.h"
#include "host_exit_status.h"
#include "input_window.h"
#include "menu_commands.h"
#include "options.h"
#include "run_entry.h"
#include "rckeys_run.h"
#include "running_child.h"
#include "simulator_script.h"

namespace {

constexpr char kTestProgram[] = "rckeys_test.exe";
constexpr DWORD kKeyWaitMs = 15000;

Lines KeyMessages(const InputWindow& window) {
  Lines keys;
  for (const std::string& message : window.Messages()) {
    if (message.rfind("WM_APPCOMMAND", 0) != 0) keys.push_back(message);
  }
  return keys;
}

Lines AppCommands(const InputWindow& window) {
  Lines commands;
  for (const std::string& message : window.Messages()) {
    if (message.rfind("WM_APPCOMMAND", 0) == 0) commands.push_back(message);
  }
  return commands;
}

std::string KeyLine(const char* key, const char* action, const char* program = kTestProgram) {
  return std::string("key ") + key + " -> " + action + " (" + program + ")";
}

class RckeysInput : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(window_.Handle(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return window_.InForeground(); }, 5000)) << "the test window is not in the foreground";
  }

  InputWindow window_;
};

// --- Keys in the foreground window ------------------------------------------------------------

TEST_F(RckeysInput, TheForegroundWindowReceivesTheMappedKeys) {
  TempFile keymap(
      "[keys]\n0x20=ctrl+VK_UP\n0x21=VK_RETURN\n0x22=shift+A\n0x23=VK_MEDIA_PLAY_PAUSE\n"
      "0x24=VK_VOLUME_UP\n0x25=none\n0x26=ctrl+shift+VK_F5\n",
      ".ini");
  TempFile script(Keys({0x20, 0x21, 0x22, 0x25, 0x27, 0x23, 0x24, 0x26}), ".rcsim");
  RunningChild rckeys(kRckeys, {"--foreground", "--keymap", keymap.Path(), "--script", script.Path(),
                                "--count", "8", "--timeout", "30"});
  ChildResult run = rckeys.Finish(kRunLimitMs);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;
  EXPECT_EQ(run.err, "");
  PumpUntil([&] { return window_.KeyUps() >= 16; }, 5000);

  EXPECT_EQ(KeyMessages(window_), (Lines{"WM_KEYDOWN 0x11 ctrl", "WM_KEYDOWN 0x26 ctrl", "WM_KEYUP 0x26 ctrl",
                                         "WM_KEYUP 0x11", "WM_KEYDOWN 0x0D", "WM_KEYUP 0x0D",
                                         "WM_KEYDOWN 0x10 shift", "WM_KEYDOWN 0x41 shift",
                                         "WM_KEYUP 0x41 shift", "WM_KEYUP 0x10", "WM_KEYDOWN 0xB3",
                                         "WM_KEYUP 0xB3", "WM_KEYDOWN 0xAF", "WM_KEYUP 0xAF",
                                         "WM_KEYDOWN 0x11 ctrl", "WM_KEYDOWN 0x10 ctrl shift",
                                         "WM_KEYDOWN 0x74 ctrl shift", "WM_KEYUP 0x74 ctrl shift",
                                         "WM_KEYUP 0x10 ctrl", "WM_KEYUP 0x11"}));
  // APPCOMMAND_MEDIA_PLAY_PAUSE, APPCOMMAND_VOLUME_UP.
  EXPECT_EQ(AppCommands(window_), (Lines{"WM_APPCOMMAND 14", "WM_APPCOMMAND 10"}));
  ASSERT_EQ(window_.HookEvents().size(), 20u);
  for (const std::string& event : window_.HookEvents()) {
    EXPECT_NE(event.find(" injected"), std::string::npos) << event;
  }
  EXPECT_EQ(SplitLines(run.out),
            (Lines{KeyLine("0x20", "ctrl+VK_UP"), KeyLine("0x21", "VK_RETURN"), KeyLine("0x22", "shift+A"),
                   KeyLine("0x25", "none"), KeyLine("0x27", "none"), KeyLine("0x23", "VK_MEDIA_PLAY_PAUSE"),
                   KeyLine("0x24", "VK_VOLUME_UP"), KeyLine("0x26", "ctrl+shift+VK_F5")}));
}

// Each key takes the section of the program in the foreground as it arrives. The other
// program's window may lose the foreground for a moment to another test's window, so each line
// is checked against the program it names, and each program against the keys it got.
TEST_F(RckeysInput, AnotherProgramInTheForegroundGetsItsOwnSection) {
  constexpr int kLaterKeys = 6;
  TempFile keymap("[keys]\n0x20=VK_UP\n[rckeys_foreground_helper.exe]\n0x20=ctrl+VK_DOWN\n", ".ini");
  TempFile script(Key(0x20) + WaitLine(6000) + Keys({0x20, 0x20, 0x20, 0x20, 0x20, 0x20}, 500), ".rcsim");
  RunningChild rckeys(kRckeys, {"--foreground", "--keymap", keymap.Path(), "--script", script.Path(),
                                "--count", std::to_string(1 + kLaterKeys), "--timeout", "30"});
  ASSERT_TRUE(PumpUntil([&] { return window_.KeyUps() >= 1; }, kKeyWaitMs)) << "no key at the test window";
  window_.LetGo();
  RunningChild helper("rckeys_foreground_helper.exe", {std::to_string(2 * kLaterKeys), "15"});
  ASSERT_TRUE(PumpUntil(
      [&] {
        DWORD owner = 0;
        GetWindowThreadProcessId(GetForegroundWindow(), &owner);
        return owner == helper.Id();
      },
      5000))
      << "the other program's window did not come to the foreground in time";
  ChildResult run = rckeys.Finish(kRunLimitMs);
  ChildResult other = helper.Finish(kRunLimitMs);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;

  const std::string mine = KeyLine("0x20", "VK_UP");
  const std::string theirs = KeyLine("0x20", "ctrl+VK_DOWN", "rckeys_foreground_helper.exe");
  Lines lines = SplitLines(run.out);
  ASSERT_EQ(lines.size(), 1u + kLaterKeys) << run.out;
  EXPECT_EQ(lines[0], mine);
  size_t toMine = 1, toTheirs = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i] == mine) {
      ++toMine;
    } else if (lines[i] == theirs) {
      ++toTheirs;
    } else {
      EXPECT_EQ(lines[i], KeyLine("0x20", "VK_UP", "no program")) << "a key took another section";
    }
  }
  EXPECT_GE(toTheirs, static_cast<size_t>(kLaterKeys) / 2) << run.out;
  std::string press = "WM_KEYDOWN 0x11 ctrl\nWM_KEYDOWN 0x28 ctrl\nWM_KEYUP 0x28 ctrl\nWM_KEYUP 0x11\n";
  std::string presses;
  for (size_t i = 0; i < toTheirs; ++i) presses += press;
  EXPECT_EQ(other.out, presses);
  Lines myPresses;
  for (size_t i = 0; i < toMine; ++i) myPresses.insert(myPresses.end(), {"WM_KEYDOWN 0x26", "WM_KEYUP 0x26"});
  EXPECT_EQ(KeyMessages(window_), myPresses);
}

// --- The dry run ------------------------------------------------------------------------------

TEST_F(RckeysInput, TheDryRunPrintsEachKeyAndSendsNothing) {
  TempFile keymap(
      "; a keymap\n[keys]\n0x20=ctrl+VK_UP\n0x21=run \"C:\\Program Files\\TV\\tv.exe\" --full\n"
      "0x0C=alt+VK_F4\n\n[RCKEYS_TEST.EXE]\n0x0C=none\n0x22=win+shift+VK_F1\n",
      ".ini");
  TempFile script(Keys({0x20, 0x21, 0x0C, 0x22, 0x23}), ".rcsim");
  RunningChild rckeys(kRckeys, {"--dry-run", "--keymap", keymap.Path(), "--script", script.Path(), "--count",
                                "5", "--timeout", "30"});
  ChildResult run = rckeys.Finish(kRunLimitMs);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "key 0x20 -> ctrl+VK_UP (rckeys_test.exe)\n"
            "key 0x21 -> run \"C:\\Program Files\\TV\\tv.exe\" --full (rckeys_test.exe)\n"
            "key 0x0C -> none (rckeys_test.exe)\n"
            "key 0x22 -> shift+win+VK_F1 (rckeys_test.exe)\n"
            "key 0x23 -> none (rckeys_test.exe)\n");
  PumpFor(300);
  EXPECT_EQ(window_.Messages(), Lines{});
}

// --- The keymap file changes while rckeys runs ------------------------------------------------

TEST_F(RckeysInput, AChangedKeymapIsReadAgainAndABadOneStopsEveryKey) {
  TempFile keymap("[keys]\n0x20=VK_UP\n", ".ini");
  TempFile script(Keys({0x20, 0x20, 0x20}, 4000), ".rcsim");
  RunningChild rckeys(kRckeys, {"--foreground", "--keymap", keymap.Path(), "--script", script.Path(),
                                "--count", "3", "--timeout", "30"});
  ASSERT_TRUE(PumpUntil([&] { return window_.KeyUps() >= 1; }, kKeyWaitMs));
  keymap.Rewrite("[keys]\n0x20=VK_UPP\n");
  ASSERT_TRUE(PumpUntil([&] { return SplitLines(rckeys.Out()).size() >= 2; }, kKeyWaitMs));
  keymap.Rewrite("[keys]\n0x20=shift+VK_DOWN\n");
  ChildResult run = rckeys.Finish(kRunLimitMs);
  PumpUntil([&] { return window_.KeyUps() >= 3; }, 3000);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;
  EXPECT_EQ(KeyMessages(window_), (Lines{"WM_KEYDOWN 0x26", "WM_KEYUP 0x26", "WM_KEYDOWN 0x10 shift",
                                         "WM_KEYDOWN 0x28 shift", "WM_KEYUP 0x28 shift", "WM_KEYUP 0x10"}));
  EXPECT_EQ(SplitLines(run.out), (Lines{KeyLine("0x20", "VK_UP"), "key 0x20 not sent: the keymap has problems",
                                        KeyLine("0x20", "shift+VK_DOWN")}));
  EXPECT_EQ(run.err, "rckeys: " + keymap.Path() + ":2: unknown key name \"VK_UPP\"\n");
}

TEST_F(RckeysInput, InTheNotificationAreaABadKeymapWaitsToBeMadeGood) {
  TempFile keymap("[keys]\n0x20=VK_UP\n0x20=VK_DOWN\n", ".ini");
  TempFile script(Keys({0x20, 0x20}, 4000) + WaitLine(60000), ".rcsim");
  RunningChild rckeys(kRckeys, {"--keymap", keymap.Path(), "--script", script.Path(), "--timeout", "30"});
  HWND window = WaitForWindowOf(rckeys.Id(), RCKEYS_WINDOW_CLASS, 10000);
  ASSERT_NE(window, nullptr);
  PumpFor(2500);
  EXPECT_EQ(window_.Messages(), Lines{}) << "a key was sent from a keymap with problems";
  keymap.Rewrite("[keys]\n0x20=VK_DOWN\n");
  EXPECT_TRUE(PumpUntil([&] { return window_.KeyUps() >= 1; }, kKeyWaitMs));
  PostMessageW(window, WM_COMMAND, kCommandExit, 0);
  ChildResult run = rckeys.Finish(kRunLimitMs);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone));
  EXPECT_EQ(KeyMessages(window_), (Lines{"WM_KEYDOWN 0x28", "WM_KEYUP 0x28"}));
  EXPECT_EQ(run.err, "rckeys: " + keymap.Path() + ":3: key 0x20 is bound twice in [keys] (first on line 2)\n");
  EXPECT_EQ(run.out, "") << "the notification area's rckeys prints no keys";
}

// --- The menu's commands, as the menu sends them ----------------------------------------------

class RckeysMenu : public RckeysInput {
 protected:
  void SetUp() override {
    RckeysInput::SetUp();
    RemoveRunEntry();
  }
  void TearDown() override { RemoveRunEntry(); }

  void Start(const std::string& script) {
    script_ = std::make_unique<TempFile>(script, ".rcsim");
    rckeys_ = std::make_unique<RunningChild>(
        kRckeys, std::vector<std::string>{"--keymap", keymap_.Path(), "--script", script_->Path(), "--timeout", "40"});
    window_rckeys_ = WaitForWindowOf(rckeys_->Id(), RCKEYS_WINDOW_CLASS, 10000);
    ASSERT_NE(window_rckeys_, nullptr) << "rckeys' window did not appear";
  }
  void Command(unsigned command) { ASSERT_TRUE(PostMessageW(window_rckeys_, WM_COMMAND, command, 0)); }

  TempFile keymap_{"[keys]\n0x20=VK_UP\n", ".ini"};
  std::unique_ptr<TempFile> script_;
  std::unique_ptr<RunningChild> rckeys_;
  HWND window_rckeys_ = nullptr;
};

std::optional<std::wstring> RunEntryValue() {
  wchar_t value[1024];
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKeyPath, kRunValueName, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(value);
}

TEST_F(RckeysMenu, PauseStopsTheKeysAndResumeStartsThemAgain) {
  std::string script;
  for (int i = 0; i < 60; ++i) script += Key(0x20) + WaitLine(500);
  Start(script);
  ASSERT_TRUE(PumpUntil([&] { return window_.KeyUps() >= 1; }, kKeyWaitMs)) << "no key before the pause";
  Command(kCommandPauseResume);
  PumpFor(500);  // a key on its way when the pause came
  window_.Clear();
  PumpFor(3000);
  EXPECT_EQ(window_.Messages(), Lines{}) << "keys while paused";
  Command(kCommandPauseResume);
  EXPECT_TRUE(PumpUntil([&] { return window_.KeyUps() >= 1; }, kKeyWaitMs)) << "no key after resuming";
  Command(kCommandExit);
  ChildResult run = rckeys_->Finish(kRunLimitMs);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;
  EXPECT_EQ(run.err, "");
}

TEST_F(RckeysMenu, StartWithWindowsWritesAndRemovesTheRunEntry) {
  Start(WaitLine(60000));
  Command(kCommandStartWithWindows);
  ASSERT_TRUE(PumpUntil([] { return RunEntryValue().has_value(); }, 5000)) << "no Run entry";
  const std::string expected =
      "\"" + TestFolderFile(kRckeys) + "\" --keymap " + QuoteCommandLineArgument(keymap_.Path());
  EXPECT_EQ(*RunEntryValue(), std::wstring(expected.begin(), expected.end()));
  Command(kCommandStartWithWindows);
  EXPECT_TRUE(PumpUntil([] { return !RunEntryValue().has_value(); }, 5000)) << "the Run entry stays";
  Command(kCommandExit);
  EXPECT_EQ(rckeys_->Finish(kRunLimitMs).exitCode, static_cast<DWORD>(kHostDone));
}

struct StopCase {
  const char* name;
  UINT message;
  WPARAM wParam;
};

class RckeysStops : public RckeysMenu, public testing::WithParamInterface<StopCase> {};

// The library's window goes with UnInitRemoteControl, before rckeys' own.
TEST_P(RckeysStops, CleanlyAndAtOnce) {
  Start(Key(0x20) + WaitLine(60000));
  ASSERT_TRUE(PumpUntil([&] { return window_.KeyUps() >= 1; }, kKeyWaitMs));
  ASSERT_TRUE(PostMessageW(window_rckeys_, GetParam().message, GetParam().wParam, 0));
  ChildResult run = rckeys_->Finish(10000);
  ASSERT_FALSE(run.timedOut) << "rckeys did not stop";
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone));
  EXPECT_EQ(run.err, "");
  EXPECT_LT(run.milliseconds, 30000u);
}

INSTANTIATE_TEST_SUITE_P(Ways, RckeysStops,
                         testing::Values(StopCase{"MenuExit", WM_COMMAND, kCommandExit},
                                         StopCase{"SessionEnds", WM_ENDSESSION, TRUE},
                                         StopCase{"WindowClosed", WM_CLOSE, 0}),
                         [](const testing::TestParamInfo<StopCase>& test) { return std::string(test.param.name); });

// --- One instance per session ----------------------------------------------------------------

// Suspends or resumes every thread of a process, as a hung program stands still.
void SetThreadsRunning(DWORD processId, bool running) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != processId) continue;
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
    if (thread == nullptr) continue;
    if (running) {
      ResumeThread(thread);
    } else {
      SuspendThread(thread);
    }
    CloseHandle(thread);
  }
  CloseHandle(snapshot);
}

std::string Repeated(uint8_t key, int times, unsigned gapMs) {
  std::string script;
  for (int i = 0; i < times; ++i) script += Key(key) + WaitLine(gapMs);
  return script;
}

struct SecondStartCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* err;  // what it says; its process id follows "process "
};

class RckeysSecondStart : public RckeysMenu, public testing::WithParamInterface<SecondStartCase> {};

TEST_P(RckeysSecondStart, ShowsTheFirstAndExitsWithItsStatus) {
  Start(Repeated(0x20, 80, 500));
  ASSERT_TRUE(PumpUntil([&] { return window_.KeyUps() >= 1; }, kKeyWaitMs));
  std::vector<std::string> arguments = GetParam().arguments;
  arguments.insert(arguments.end(), {"--keymap", keymap_.Path(), "--timeout", "20"});
  ChildResult second = RunningChild(kRckeys, arguments).Finish(kQuickRunLimitMs);
  ASSERT_FALSE(second.timedOut) << "the second start runs on";
  EXPECT_EQ(second.exitCode, static_cast<DWORD>(kRckeysAlreadyRunning));
  EXPECT_EQ(second.out, "");
  std::string err = GetParam().err;
  if (!err.empty()) err += " (process " + std::to_string(rckeys_->Id()) + "); rckeys --exit ends it\n";
  EXPECT_EQ(second.err, err);
  EXPECT_FALSE(rckeys_->HasExited()) << "the first went";
  window_.Clear();
  ASSERT_TRUE(PumpUntil([&] { return window_.KeyUps() >= 1; }, kKeyWaitMs)) << "the first sends no more keys";
  Command(kCommandExit);
  ChildResult first = rckeys_->Finish(kRunLimitMs);
  EXPECT_EQ(first.exitCode, static_cast<DWORD>(kHostDone)) << first.err;
  EXPECT_EQ(first.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RckeysSecondStart,
    testing::Values(SecondStartCase{"InTheNotificationArea", {}, ""},
                    SecondStartCase{"InAConsole", {"--foreground"}, "rckeys: rckeys already runs in this session"}),
    [](const testing::TestParamInfo<SecondStartCase>& test) { return std::string(test.param.name); });

TEST_F(RckeysMenu, ExitEndsTheRunningInstanceAndIsQuietWithoutOne) {
  Start(WaitLine(60000));
  ChildResult exit = RunningChild(kRckeys, {"--exit"}).Finish(kQuickRunLimitMs);
  ASSERT_FALSE(exit.timedOut);
  EXPECT_EQ(exit.exitCode, static_cast<DWORD>(kHostDone));
  EXPECT_EQ(exit.out + exit.err, "");
  EXPECT_TRUE(rckeys_->HasExited()) << "--exit returned before the instance ended";
  ChildResult first = rckeys_->Finish(kRunLimitMs);
  EXPECT_EQ(first.exitCode, static_cast<DWORD>(kHostDone)) << first.err;

  ChildResult none = RunningChild(kRckeys, {"--exit"}).Finish(kQuickRunLimitMs);
  EXPECT_EQ(none.exitCode, static_cast<DWORD>(kHostDone));
  EXPECT_EQ(none.out + none.err, "");
  EXPECT_LT(none.milliseconds, 5000u);
}

TEST_F(RckeysMenu, ExitGivesItsOwnStatusWhenTheInstanceDoesNotEndInTime) {
  Start(WaitLine(60000));
  SetThreadsRunning(rckeys_->Id(), false);
  ChildResult exit = RunningChild(kRckeys, {"--exit"}).Finish(kRunLimitMs);
  SetThreadsRunning(rckeys_->Id(), true);
  ASSERT_FALSE(exit.timedOut);
  EXPECT_EQ(exit.exitCode, static_cast<DWORD>(kRckeysStillRunning));
  EXPECT_EQ(exit.err, "rckeys: the rckeys running in this session did not exit within 10 seconds\n");
  EXPECT_GE(exit.milliseconds, 10000u);
  // The request waited in its queue.
  ChildResult first = rckeys_->Finish(kRunLimitMs);
  EXPECT_FALSE(first.timedOut);
  EXPECT_EQ(first.exitCode, static_cast<DWORD>(kHostDone)) << first.err;
}

// While a dry run holds the card, the instance sends nothing; it takes the card back after.
TEST_F(RckeysMenu, ADryRunBesideItTakesTheCardUntilItEnds) {
  Start(Repeated(0x20, 80, 300));
  ASSERT_TRUE(PumpUntil([&] { return window_.KeyUps() >= 1; }, kKeyWaitMs));
  TempFile dryScript(Keys({0x21, 0x21, 0x21, 0x21}, 1000), ".rcsim");
  RunningChild dryRun(kRckeys, {"--dry-run", "--keymap", keymap_.Path(), "--script", dryScript.Path(), "--count",
                                "4", "--timeout", "30"});
  ASSERT_TRUE(PumpUntil([&] { return !dryRun.Out().empty(); }, kKeyWaitMs)) << "the dry run got no key";
  PumpFor(300);  // a press on its way when the card went
  window_.Clear();
  ChildResult run = dryRun.Finish(kRunLimitMs);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(SplitLines(run.out).size(), 4u) << run.out;
  EXPECT_EQ(window_.Messages(), Lines{}) << "the instance sent keys while the dry run had the card";
  EXPECT_TRUE(PumpUntil([&] { return window_.KeyUps() >= 1; }, kKeyWaitMs)) << "the instance did not take it back";
  Command(kCommandExit);
  ChildResult first = rckeys_->Finish(kRunLimitMs);
  EXPECT_EQ(first.exitCode, static_cast<DWORD>(kHostDone)) << first.err;
  EXPECT_EQ(first.err, "");
}

// --- The wizard -------------------------------------------------------------------------------

constexpr char kLearnIntro[] =
    "Learning the remote control's buttons for %s.\n"
    "Press the button for each action as it is asked for; Enter skips the action.\n";

std::string Intro(const std::string& path) {
  char text[1024];
  std::snprintf(text, sizeof(text), kLearnIntro, path.c_str());
  return text;
}

TEST(RckeysLearn, AnswersFromStandardInputWriteTheFileAndALaterRunUsesIt) {
  // The file's other sections stay.
  TempFile keymap("[keys]\n0x99=VK_F1\n[vlc.exe]\n0x20=n\n", ".ini");
  TempFile silence(WaitLine(60000), ".rcsim");
  const std::string answers =
      "0x50\n0x50\n0x51\n0x55\n0x56\n0x57\nskip\n0x10\n0x11\n0x0D\n0x35\nthere\n0x20\n0x21\n"
      "0x00\n0x01\n0x02\n0x03\n0x04\n0x05\n0x06\n0x07\n0x08\n\n0x0C\n";
  RunningChild learn(kRckeys, {"--learn", keymap.Path(), "--script", silence.Path(), "--timeout", "30"}, answers);
  ChildResult run = learn.Finish(kRunLimitMs);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, Intro(keymap.Path()) +
                         "Up: 0x50\nDown: 0x50 is already bound to Up; press another button, or Enter to skip\n"
                         "Down: 0x51\nLeft: 0x55\nRight: 0x56\nOK: 0x57\nBack: skipped\nVolume up: 0x10\n"
                         "Volume down: 0x11\nMute: 0x0D\nPlay/Pause: 0x35\n"
                         "Channel up: \"there\" is neither a button, 0x00 to 0xFF, nor empty to skip\n"
                         "Channel up: 0x20\nChannel down: 0x21\n0: 0x00\n1: 0x01\n2: 0x02\n3: 0x03\n4: 0x04\n"
                         "5: 0x05\n6: 0x06\n7: 0x07\n8: 0x08\n9: skipped\nPower: 0x0C\n"
                         "wrote 21 buttons to " +
                         keymap.Path() + "\n");
  EXPECT_EQ(keymap.Text(),
            "[keys]\r\n0x50=VK_UP\r\n0x51=VK_DOWN\r\n0x55=VK_LEFT\r\n0x56=VK_RIGHT\r\n0x57=VK_RETURN\r\n"
            "0x10=VK_VOLUME_UP\r\n0x11=VK_VOLUME_DOWN\r\n0x0D=VK_VOLUME_MUTE\r\n0x35=VK_MEDIA_PLAY_PAUSE\r\n"
            "0x20=VK_PRIOR\r\n0x21=VK_NEXT\r\n0x00=0\r\n0x01=1\r\n0x02=2\r\n0x03=3\r\n0x04=4\r\n0x05=5\r\n"
            "0x06=6\r\n0x07=7\r\n0x08=8\r\n0x0C=alt+VK_F4\r\n[vlc.exe]\r\n0x20=n\r\n");

  TempFile script(Keys({0x50, 0x0C, 0x99, 0x35}), ".rcsim");
  RunningChild dryRun(kRckeys, {"--dry-run", "--keymap", keymap.Path(), "--script", script.Path(), "--count",
                                "4", "--timeout", "30"});
  ChildResult used = dryRun.Finish(kRunLimitMs);
  EXPECT_EQ(used.exitCode, static_cast<DWORD>(kHostDone)) << used.err;
  Lines lines = SplitLines(used.out);
  ASSERT_EQ(lines.size(), 4u) << used.out;
  // Whatever program is in the foreground here, it has no section of its own.
  const std::string program = lines[0].substr(lines[0].find(" ("));
  EXPECT_EQ(lines, (Lines{"key 0x50 -> VK_UP" + program, "key 0x0C -> alt+VK_F4" + program,
                          "key 0x99 -> none" + program, "key 0x35 -> VK_MEDIA_PLAY_PAUSE" + program}));
}

TEST(RckeysLearn, ButtonsFromTheRemoteControlAnswerToo) {
  TempFile keymap("", ".ini");
  DeleteFileA(keymap.Path().c_str());
  std::string script = WaitLine(300);
  const uint8_t buttons[] = {0x50, 0x50, 0x51, 0x55, 0x56, 0x57, 0x0A, 0x10, 0x11, 0x0D, 0x35, 0x20, 0x21,
                             0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0C};
  for (uint8_t button : buttons) script += Key(button);
  TempFile buttonsScript(script, ".rcsim");
  RunningChild learn(kRckeys, {"--learn", keymap.Path(), "--script", buttonsScript.Path(), "--timeout", "30"});
  ChildResult run = learn.Finish(kRunLimitMs);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;
  EXPECT_NE(run.out.find("Down: 0x50 is already bound to Up; press another button, or Enter to skip\nDown: 0x51\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("wrote 23 buttons to " + keymap.Path()), std::string::npos) << run.out;
  EXPECT_EQ(keymap.Text().rfind("[keys]\r\n0x50=VK_UP\r\n0x51=VK_DOWN\r\n0x55=VK_LEFT\r\n", 0), 0u)
      << keymap.Text();
}

TEST(RckeysLearn, StoppedBeforeTheEndItWritesNothing) {
  TempFile keymap("[keys]\n0x01=1\n", ".ini");
  TempFile silence(WaitLine(60000), ".rcsim");
  RunningChild learn(kRckeys, {"--learn", keymap.Path(), "--script", silence.Path(), "--timeout", "3"}, "0x50\n");
  ChildResult run = learn.Finish(kRunLimitMs);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostTooFewKeys));
  EXPECT_EQ(keymap.Text(), "[keys]\n0x01=1\n");
}

// --- Ctrl+C in a console mode -----------------------------------------------------------------

TEST(RckeysCtrlC, StopsTheDryRun) {
  TempFile keymap("[keys]\n0x0C=VK_F1\n", ".ini");
  TempFile script(Key(0x0C) + WaitLine(60000), ".rcsim");
  ChildResult run = RunChild(kRckeys, {"--dry-run", "--keymap", keymap.Path(), "--script", script.Path(),
                                       "--timeout", "25"},
                             kRunLimitMs, ChildInterrupt::kCtrlCAfterFirstLine);
  ASSERT_FALSE(run.timedOut) << "Ctrl+C did not stop rckeys";
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;
  EXPECT_EQ(run.out.rfind("key 0x0C -> VK_F1 (", 0), 0u) << run.out;
  EXPECT_LT(run.milliseconds, 20000u);
}

}  // namespace
