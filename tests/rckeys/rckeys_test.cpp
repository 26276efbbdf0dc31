// SPDX-License-Identifier: MIT
// rckeys as a user runs it under Wine, with the receiver simulator playing the remote: keys
// injected into the foreground program, per-program sections, the dry run, the wizard, the
// menu's commands, the keymap read again, and Ctrl+C. (Where nothing is registered:
// rckeys_bare_test.cpp.)
#include <windows.h>

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <shlobj.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fixed_interface.h"
#include "child_process.h"
#include "command_line.h"
#include "host_exit_status.h"
#include "input_window.h"
#include "learn_session.h"
#include "learn_window.h"
#include "menu_commands.h"
#include "problems_window.h"
#include "app_window.h"
#include "options.h"
#include "run_entry.h"
#include "rckeys_run.h"
#include "running_child.h"
#include "simulator_script.h"

namespace {

// rckeys prints the executable's name of the program in the foreground. The test window belongs to
// this process, so the constant must equal the test executable's own file name, or the expected
// lines stop matching.
constexpr char kTestProgram[] = "rckeys_test.exe";
constexpr DWORD kKeyWaitMs = 15000;
// Taken from the wizard's own step table, so the tests that skip the remaining actions send the
// right number of empty lines even when a step is added.
constexpr size_t kLearnStepCount = std::tuple_size_v<decltype(kLearnSteps)>;

// Splits what the window recorded: media and volume keys bring a WM_APPCOMMAND besides their key
// messages. With those taken out, the order of the key messages can be compared exactly;
// AppCommands gives the other half.
Lines KeyMessages(const InputWindow& window) {
  Lines keys;
  for (const std::string& message : window.Messages()) {
    // rfind with position 0 can match only at the start, which makes it a prefix test.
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

// Builds the line rckeys prints for one key: KeyLine("0x20", "VK_UP") gives "key 0x20 -> VK_UP
// (rckeys_test.exe)". The line has no line end, as SplitLines' results have none.
std::string KeyLine(const char* key, const char* action, const char* program = kTestProgram) {
  return std::string("key ") + key + " -> " + action + " (" + program + ")";
}

// Keys are injected into whatever has the foreground, so a test can start rckeys only once this
// process's window has it. SetUp waits for that; when its assertion fails, googletest leaves the
// test body out.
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
  // 0x25 is bound to none and 0x27 is not bound at all. Both must print "none" and inject nothing,
  // yet both count as keys.
  TempFile keymap(
      "[keys]\n0x20=ctrl+VK_UP\n0x21=VK_RETURN\n0x22=shift+A\n0x23=VK_MEDIA_PLAY_PAUSE\n"
      "0x24=VK_VOLUME_UP\n0x25=none\n0x26=ctrl+shift+VK_F5\n",
      ".ini");
  TempFile script(Keys({0x20, 0x21, 0x22, 0x25, 0x27, 0x23, 0x24, 0x26}), ".rcsim");
  // The script plays eight buttons, two of them without an action, and --count 8 ends the run
  // after the last. The --timeout is only the way out should keys get lost.
  RunningChild rckeys(kRckeys, {"--foreground", "--keymap", keymap.Path(), "--script", script.Path(),
                                "--count", "8", "--timeout", "30"});
  ChildResult run = rckeys.Finish(kRunLimitMs);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;
  EXPECT_EQ(run.err, "");
  PumpUntil([&] { return window_.KeyUps() >= 16; }, 5000);

  // Modifiers go down before the key and come up after it in reverse order: for ctrl+shift+VK_F5
  // that is 0x11, 0x10, 0x74 down, then 0x74, 0x10, 0x11 up. The words after the code are the
  // modifiers held at that message, so the release of ctrl itself, the last one, shows none.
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
  // Ten keys, each down and up: two for ctrl+VK_UP, one for VK_RETURN, two for shift+A, one each
  // for play/pause and volume, three for ctrl+shift+VK_F5. The count is asserted first, since the
  // loop below would pass on an empty list.
  ASSERT_EQ(window_.HookEvents().size(), 20u);
  for (const std::string& event : window_.HookEvents()) {
    EXPECT_NE(event.find(" injected"), std::string::npos) << event;
  }
  // The lines follow the order of the script, not that of the keymap, and include the two buttons
  // that send nothing.
  EXPECT_EQ(SplitLines(run.out),
            (Lines{KeyLine("0x20", "ctrl+VK_UP"), KeyLine("0x21", "VK_RETURN"), KeyLine("0x22", "shift+A"),
                   KeyLine("0x25", "none"), KeyLine("0x27", "none"), KeyLine("0x23", "VK_MEDIA_PLAY_PAUSE"),
                   KeyLine("0x24", "VK_VOLUME_UP"), KeyLine("0x26", "ctrl+shift+VK_F5")}));
}

// Each key takes the section of the program in the foreground as it arrives. The other
// program's window may lose the foreground for a moment to another test's window, so each line
// is checked against the program it names, and each program against the keys it got. The other
// program is started, and waits hidden, before rckeys, so that its window takes the foreground at
// once after the first key, however long a process takes to start.
TEST_F(RckeysInput, AnotherProgramInTheForegroundGetsItsOwnSection) {
  // The first key goes to the test window and these six to the other program. Half of them must
  // arrive there, so the number has to stay large enough for a lost moment of foreground to be
  // tolerable.
  constexpr int kLaterKeys = 6;
  RunningChild helper("rckeys_foreground_helper.exe", {std::to_string(2 * kLaterKeys), "15"});
  HWND helperWindow = WaitForWindowOf(helper.Id(), InputWindow::kClassName, 10000);
  ASSERT_NE(helperWindow, nullptr) << "the other program's window did not appear";
  ASSERT_TRUE(PumpUntil([&] { return window_.InForeground(); }, 5000)) << "the test window is not in the foreground";
  TempFile keymap("[keys]\n0x20=VK_UP\n[rckeys_foreground_helper.exe]\n0x20=ctrl+VK_DOWN\n", ".ini");
  // The 6 s pause after the first key is longer than the 5 s allowed below for the change of
  // foreground. Shortening it would let later keys arrive while the test window is still in front.
  TempFile script(Key(0x20) + WaitLine(6000) + Keys({0x20, 0x20, 0x20, 0x20, 0x20, 0x20}, 500), ".rcsim");
  RunningChild rckeys(kRckeys, {"--foreground", "--keymap", keymap.Path(), "--script", script.Path(),
                                "--count", std::to_string(1 + kLaterKeys), "--timeout", "30"});
  // The foreground changes hands only after the first key has arrived, because that key must still
  // take the [keys] section.
  ASSERT_TRUE(PumpUntil([&] { return window_.KeyUps() >= 1; }, kKeyWaitMs)) << "no key at the test window";
  window_.LetGo();
  ASSERT_TRUE(PostMessageW(helperWindow, InputWindow::kHoldMessage, 0, 0));
  ASSERT_TRUE(PumpUntil(
      [&] {
        // While no window has the foreground, GetForegroundWindow gives null and owner stays 0,
        // which is not the helper's id, so the wait goes on.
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
  // Asserted before lines[0] is read: one line for the first key and six for the later ones, seven
  // in all.
  ASSERT_EQ(lines.size(), 1u + kLaterKeys) << run.out;
  EXPECT_EQ(lines[0], mine);
  size_t toMine = 1, toTheirs = 0;
  // Sorts the later keys by the program rckeys itself named. A key that came while no program was
  // in front still takes [keys] and prints "no program"; it is counted for neither side, as
  // neither window can be expected to have received it.
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i] == mine) {
      ++toMine;
    } else if (lines[i] == theirs) {
      ++toTheirs;
    } else {
      EXPECT_EQ(lines[i], KeyLine("0x20", "VK_UP", "no program")) << "a key took another section";
    }
  }
  // With six later keys, at least three must have met the other program; otherwise the run proved
  // nothing about its section.
  EXPECT_GE(toTheirs, static_cast<size_t>(kLaterKeys) / 2) << run.out;
  // The helper's output for one ctrl+VK_DOWN. Repeated toTheirs times it must equal the whole
  // output, so a key printed for one program but delivered to another shows up here or in the
  // comparison with myPresses.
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
  // The second section names this program in capitals and must still apply, so names are compared
  // without regard to case. Its none for 0x0C wins over alt+VK_F4 in [keys], while 0x20 and 0x21,
  // which it does not mention, fall back to [keys].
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
  // 0x22 is written win+shift+VK_F1 and printed shift+win+VK_F1: the output has its own order of
  // modifiers, whatever the order in the file.
  EXPECT_EQ(run.out,
            "key 0x20 -> ctrl+VK_UP (rckeys_test.exe)\n"
            "key 0x21 -> run \"C:\\Program Files\\TV\\tv.exe\" --full (rckeys_test.exe)\n"
            "key 0x0C -> none (rckeys_test.exe)\n"
            "key 0x22 -> shift+win+VK_F1 (rckeys_test.exe)\n"
            "key 0x23 -> none (rckeys_test.exe)\n");
  // That nothing was sent cannot be waited for, so a stray key gets 300 ms to arrive before the
  // window's list is checked.
  PumpFor(300);
  EXPECT_EQ(window_.Messages(), Lines{});
}

// --- The keymap file changes while rckeys runs ------------------------------------------------

TEST_F(RckeysInput, AChangedKeymapIsReadAgainAndABadOneStopsEveryKey) {
  TempFile keymap("[keys]\n0x20=VK_UP\n", ".ini");
  // The three keys lie 4 s apart, and each is to meet another state of the file: good, bad, good
  // again. The gap must leave time for a rewrite to be made and noticed before the next key.
  TempFile script(Keys({0x20, 0x20, 0x20}, 4000), ".rcsim");
  RunningChild rckeys(kRckeys, {"--foreground", "--keymap", keymap.Path(), "--script", script.Path(),
                                "--count", "3", "--timeout", "30"});
  // The file is spoiled only after the first key has come through, or that key might already meet
  // the bad version.
  ASSERT_TRUE(PumpUntil([&] { return window_.KeyUps() >= 1; }, kKeyWaitMs));
  keymap.Rewrite("[keys]\n0x20=VK_UPP\n");
  // The second line is the refusal of the second key. Only then is the file mended, so that the
  // third key finds it good.
  ASSERT_TRUE(PumpUntil([&] { return SplitLines(rckeys.Out()).size() >= 2; }, kKeyWaitMs));
  keymap.Rewrite("[keys]\n0x20=shift+VK_DOWN\n");
  ChildResult run = rckeys.Finish(kRunLimitMs);
  // Three releases: one from VK_UP, then two from shift+VK_DOWN. The refused key adds none.
  PumpUntil([&] { return window_.KeyUps() >= 3; }, 3000);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;
  EXPECT_EQ(KeyMessages(window_), (Lines{"WM_KEYDOWN 0x26", "WM_KEYUP 0x26", "WM_KEYDOWN 0x10 shift",
                                         "WM_KEYDOWN 0x28 shift", "WM_KEYUP 0x28 shift", "WM_KEYUP 0x10"}));
  EXPECT_EQ(SplitLines(run.out), (Lines{KeyLine("0x20", "VK_UP"), "key 0x20 not sent: the keymap has problems",
                                        KeyLine("0x20", "shift+VK_DOWN")}));
  // The whole of standard error is compared, so the problem must be reported exactly once, with
  // the line it stands on, and the later good version must say nothing.
  EXPECT_EQ(run.err, "rckeys: " + keymap.Path() + ":2: unknown key name \"VK_UPP\"\n");
}

TEST_F(RckeysInput, InTheNotificationAreaABadKeymapWaitsToBeMadeGood) {
  // Bad from the start: the same button is bound twice in one section. In the notification area
  // this must not end rckeys, which has to stay and wait for the file to change.
  TempFile keymap("[keys]\n0x20=VK_UP\n0x20=VK_DOWN\n", ".ini");
  TempFile script(Keys({0x20, 0x20}, 4000) + WaitLine(60000), ".rcsim");
  RunningChild rckeys(kRckeys, {"--keymap", keymap.Path(), "--script", script.Path(), "--timeout", "30"});
  HWND window = WaitForWindowOf(rckeys.Id(), RCKEYS_WINDOW_CLASS, 10000);
  ASSERT_NE(window, nullptr);
  PumpFor(2500);
  EXPECT_EQ(window_.Messages(), Lines{}) << "a key was sent from a keymap with problems";
  keymap.Rewrite("[keys]\n0x20=VK_DOWN\n");
  EXPECT_TRUE(PumpUntil([&] { return window_.KeyUps() >= 1; }, kKeyWaitMs));
  // No --count is given here, so the test ends rckeys itself, with the command the menu's Exit
  // sends.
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
  // The Run entry is in the registry and outlives a process. One left by an earlier run could turn
  // the first click on Start with Windows from writing into removing, so it goes before the test
  // and again in TearDown, which googletest also calls after a failed assertion in the test body.
  void SetUp() override {
    RckeysInput::SetUp();
    RemoveRunEntry();
  }
  void TearDown() override { RemoveRunEntry(); }

  // Starts rckeys in its notification area mode and waits for its window, which Command posts to.
  // The script is held in a member because the process uses the file after this function has
  // returned.
  void Start(const std::string& script) {
    script_ = std::make_unique<TempFile>(script, ".rcsim");
    rckeys_ = std::make_unique<RunningChild>(
        kRckeys, std::vector<std::string>{"--keymap", keymap_.Path(), "--script", script_->Path(), "--timeout", "40"});
    window_rckeys_ = WaitForWindowOf(rckeys_->Id(), RCKEYS_WINDOW_CLASS, 10000);
    ASSERT_NE(window_rckeys_, nullptr) << "rckeys' window did not appear";
  }
  // Posting returns before rckeys has handled the command, so callers must poll for its effect
  // rather than look at once.
  void Command(unsigned command) { ASSERT_TRUE(PostMessageW(window_rckeys_, WM_COMMAND, command, 0)); }

  // Members are destroyed in reverse order of declaration: the running process goes before the
  // script and the keymap it was given. Keep rckeys_ declared after both files.
  TempFile keymap_{"[keys]\n0x20=VK_UP\n", ".ini"};
  std::unique_ptr<TempFile> script_;
  std::unique_ptr<RunningChild> rckeys_;
  HWND window_rckeys_ = nullptr;
};

// The value as text, or nothing when it is missing, is not a REG_SZ, or does not fit 1024
// characters with its end. RegGetValueW takes the size in bytes and always ends the text with a
// null.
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
  // Sixty presses 500 ms apart make about 30 s of keys, so the remote is still pressing during the
  // pause and after it. With a shorter script the silence would prove nothing.
  for (int i = 0; i < 60; ++i) script += Key(0x20) + WaitLine(500);
  Start(script);
  ASSERT_TRUE(PumpUntil([&] { return window_.KeyUps() >= 1; }, kKeyWaitMs)) << "no key before the pause";
  Command(kCommandPauseResume);
  PumpFor(500);  // a key on its way when the pause came
  // Cleared only after the grace period, so that a key already under way is not taken for one sent
  // while paused. The 3 s that follow cover about six presses.
  window_.Clear();
  PumpFor(3000);
  EXPECT_EQ(window_.Messages(), Lines{}) << "keys while paused";
  // The same command switches both ways; which one it does depends on the state rckeys is in.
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
  // The entry carries the program's full path in quotes and the keymap. The --script and --timeout
  // that this run was started with must not get into it.
  const std::string expected =
      "\"" + TestFolderFile(kRckeys) + "\" --keymap " + QuoteCommandLineArgument(keymap_.Path());
  EXPECT_EQ(*RunEntryValue(), std::wstring(expected.begin(), expected.end()));
  // A second click on the same item takes away the entry that the first one wrote.
  Command(kCommandStartWithWindows);
  EXPECT_TRUE(PumpUntil([] { return !RunEntryValue().has_value(); }, 5000)) << "the Run entry stays";
  Command(kCommandExit);
  EXPECT_EQ(rckeys_->Finish(kRunLimitMs).exitCode, static_cast<DWORD>(kHostDone));
}

// One way to stop rckeys, as the message its window gets. The wParam matters: WM_COMMAND carries
// the command's id there, and WM_ENDSESSION with TRUE says that the session really ends, where
// FALSE would say that it goes on.
struct StopCase {
  const char* name;
  UINT message;
  WPARAM wParam;
};

class RckeysStops : public RckeysMenu, public testing::WithParamInterface<StopCase> {};

// The library's window goes with UnInitRemoteControl, before rckeys' own.
TEST_P(RckeysStops, CleanlyAndAtOnce) {
  // After its one key the script is silent for 60 s, so neither a key nor the script's end can
  // stop the run.
  Start(Key(0x20) + WaitLine(60000));
  ASSERT_TRUE(PumpUntil([&] { return window_.KeyUps() >= 1; }, kKeyWaitMs));
  ASSERT_TRUE(PostMessageW(window_rckeys_, GetParam().message, GetParam().wParam, 0));
  // The limit of 10 s is well below the 40 s --timeout from Start, so an end in time comes from
  // the message.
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
  // A thread snapshot covers the whole system, whatever process id is passed; the loop therefore
  // picks the threads by their owner.
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
  THREADENTRY32 entry = {};
  // Thread32First fails unless dwSize is set beforehand.
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != processId) continue;
    // A thread that has ended since the snapshot cannot be opened any more and is passed over.
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
    if (thread == nullptr) continue;
    // Windows counts suspensions for each thread, so every call with false needs exactly one with
    // true before the process runs again.
    if (running) {
      ResumeThread(thread);
    } else {
      SuspendThread(thread);
    }
    CloseHandle(thread);
  }
  CloseHandle(snapshot);
}

// Presses of one button with a gap after each: Repeated(0x20, 80, 500) keeps the remote busy for
// about 40 s.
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
  // Some 40 s of keys, so that the first instance still has presses to send after the second has
  // come and gone.
  Start(Repeated(0x20, 80, 500));
  ASSERT_TRUE(PumpUntil([&] { return window_.KeyUps() >= 1; }, kKeyWaitMs));
  std::vector<std::string> arguments = GetParam().arguments;
  arguments.insert(arguments.end(), {"--keymap", keymap_.Path(), "--timeout", "20"});
  ChildResult second = RunningChild(kRckeys, arguments).Finish(kQuickRunLimitMs);
  ASSERT_FALSE(second.timedOut) << "the second start runs on";
  EXPECT_EQ(second.exitCode, static_cast<DWORD>(kRckeysAlreadyRunning));
  EXPECT_EQ(second.out, "");
  std::string err = GetParam().err;
  // The notification area's second start is silent. For the console one the expected text is
  // completed here, for example "rckeys: rckeys already runs in this session (process 1234);
  // rckeys --exit ends it". The id is that of the first instance, not of the one that speaks.
  if (!err.empty()) err += " (process " + std::to_string(rckeys_->Id()) + "); rckeys --exit ends it\n";
  EXPECT_EQ(second.err, err);
  EXPECT_FALSE(rckeys_->HasExited()) << "the first went";
  // Emptied so that the wait below can be met only by a key sent after the second start, not by
  // the one seen at the beginning.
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
  // Looked at without waiting: --exit may return only once the instance is gone, so that a caller
  // can go on at once, for instance to replace its files.
  EXPECT_TRUE(rckeys_->HasExited()) << "--exit returned before the instance ended";
  ChildResult first = rckeys_->Finish(kRunLimitMs);
  EXPECT_EQ(first.exitCode, static_cast<DWORD>(kHostDone)) << first.err;

  // With nothing to end, the request is already fulfilled: the same status as success, no output,
  // and within 5 s, so without sitting out the 10 s it grants a running instance.
  ChildResult none = RunningChild(kRckeys, {"--exit"}).Finish(kQuickRunLimitMs);
  EXPECT_EQ(none.exitCode, static_cast<DWORD>(kHostDone));
  EXPECT_EQ(none.out + none.err, "");
  EXPECT_LT(none.milliseconds, 5000u);
}

TEST_F(RckeysMenu, ExitGivesItsOwnStatusWhenTheInstanceDoesNotEndInTime) {
  Start(WaitLine(60000));
  // With its threads suspended the process still has its window, so --exit finds an instance, but
  // nothing takes the request out of the queue. That is how a hung rckeys looks from outside.
  SetThreadsRunning(rckeys_->Id(), false);
  ChildResult exit = RunningChild(kRckeys, {"--exit"}).Finish(kRunLimitMs);
  // Resumed before any assertion can leave the test; otherwise a failure would leave the process
  // suspended.
  SetThreadsRunning(rckeys_->Id(), true);
  ASSERT_FALSE(exit.timedOut);
  EXPECT_EQ(exit.exitCode, static_cast<DWORD>(kRckeysStillRunning));
  EXPECT_EQ(exit.err, "rckeys: the rckeys running in this session did not exit within 10 seconds\n");
  // The full 10 s must have passed: giving up earlier would print a message that is not true.
  EXPECT_GE(exit.milliseconds, 10000u);
  // The request waited in its queue.
  ChildResult first = rckeys_->Finish(kRunLimitMs);
  // Once its threads run again, the instance finds the request still queued and ends in the normal
  // way, with the normal status.
  EXPECT_FALSE(first.timedOut);
  EXPECT_EQ(first.exitCode, static_cast<DWORD>(kHostDone)) << first.err;
}

// While a dry run holds the card, the instance sends nothing; it takes the card back after.
TEST_F(RckeysMenu, ADryRunBesideItTakesTheCardUntilItEnds) {
  // 80 presses 300 ms apart last about 24 s, longer than the dry run with its four keys a second
  // apart, so the instance has keys left when the card comes back.
  Start(Repeated(0x20, 80, 300));
  ASSERT_TRUE(PumpUntil([&] { return window_.KeyUps() >= 1; }, kKeyWaitMs));
  TempFile dryScript(Keys({0x21, 0x21, 0x21, 0x21}, 1000), ".rcsim");
  RunningChild dryRun(kRckeys, {"--dry-run", "--keymap", keymap_.Path(), "--script", dryScript.Path(), "--count",
                                "4", "--timeout", "30"});
  // The dry run's first line shows that it has the card. Clearing the window before that would
  // count keys the instance was still entitled to send.
  ASSERT_TRUE(PumpUntil([&] { return !dryRun.Out().empty(); }, kKeyWaitMs)) << "the dry run got no key";
  PumpFor(300);  // a press on its way when the card went
  window_.Clear();
  ChildResult run = dryRun.Finish(kRunLimitMs);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(SplitLines(run.out).size(), 4u) << run.out;
  // Checked after the dry run's end and before the instance is expected to send again, so the list
  // covers the time the card was away.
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

// Fills the keymap's path into the two opening lines; the 1024 bytes hold those and the path of a
// temporary file.
std::string Intro(const std::string& path) {
  char text[1024];
  std::snprintf(text, sizeof(text), kLearnIntro, path.c_str());
  return text;
}

TEST(RckeysLearn, AnswersFromStandardInputMergeIntoTheFileAndALaterRunUsesIt) {
  // The file's other bindings, sections and comments stay; a button bound elsewhere is named.
  TempFile keymap("; mine\n[keys]\n0x99=VK_F1\n0x26=VK_UP\n[vlc.exe]\n0x20=n\n", ".ini");
  TempFile silence(WaitLine(60000), ".rcsim");
  // 0x50 answers Up, is then offered for Down, and is moved there by being given again. The word
  // skip passes over Volume up. For Channel down, "there" is refused, 0x99 is taken by VK_F1, and
  // 0x20 is accepted: it is bound in [vlc.exe], but the wizard works on [keys], where it is free.
  const std::string answers =
      "0x50\n0x50\n0x50\n0x51\n0x55\n0x56\n0x57\nskip\n0x10\n0x11\n0x0D\n0x35\nthere\n0x99\n0x20\n0x21\n"
      "0x00\n0x01\n0x02\n0x03\n0x04\n0x05\n0x06\n0x07\n0x08\n\n";
  RunningChild learn(kRckeys, {"--learn", keymap.Path(), "--script", silence.Path(), "--timeout", "30"}, answers);
  ChildResult run = learn.Finish(kRunLimitMs);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string again = "; press it again to move it here, another button to keep both, or Enter to skip\n";
  // Of the 22 actions, Volume up was skipped and Up lost its button to Down, which leaves the 20
  // buttons in the last line.
  EXPECT_EQ(run.out, Intro(keymap.Path()) +
                         "Up: 0x50\nDown: 0x50 is already bound to Up" + again + "Down: 0x50 (moved from Up)\n"
                         "Left: 0x51\nRight: 0x55\nOK: 0x56\nBack: 0x57\nVolume up: skipped\n"
                         "Volume down: 0x10\nMute: 0x11\nPlay/Pause: 0x0D\n"
                         "Channel up: 0x35\n"
                         "Channel down: \"there\" is neither a button, 0x00 to 0xFF, nor empty to skip\n"
                         "Channel down: 0x99 is already bound to VK_F1" + again + "Channel down: 0x20\n"
                         "0: 0x21\n1: 0x00\n2: 0x01\n3: 0x02\n4: 0x03\n5: 0x04\n6: 0x05\n7: 0x06\n8: 0x07\n9: 0x08\n"
                         "wrote 20 buttons to " + keymap.Path() + "\n");
  // New bindings go to the end of [keys], in the order of the actions and before the next section.
  // 0x26=VK_UP stays, since Up ended without a new button, and so does 0x99=VK_F1, whose conflict
  // was answered with another button.
  EXPECT_EQ(keymap.Text(),
            "; mine\n[keys]\n0x99=VK_F1\n0x26=VK_UP\n"
            "0x50=VK_DOWN\n0x51=VK_LEFT\n0x55=VK_RIGHT\n0x56=VK_RETURN\n0x57=VK_BACK\n"
            "0x10=VK_VOLUME_DOWN\n0x11=VK_VOLUME_MUTE\n0x0D=VK_MEDIA_PLAY_PAUSE\n0x35=VK_PRIOR\n"
            "0x20=VK_NEXT\n0x21=0\n0x00=1\n0x01=2\n0x02=3\n0x03=4\n0x04=5\n"
            "0x05=6\n0x06=7\n0x07=8\n0x08=9\n[vlc.exe]\n0x20=n\n");

  // One button of each kind: 0x50 moved to Down, 0x99 and 0x26 left from the old file, 0x35 newly
  // learned.
  TempFile script(Keys({0x50, 0x99, 0x26, 0x35}), ".rcsim");
  RunningChild dryRun(kRckeys, {"--dry-run", "--keymap", keymap.Path(), "--script", script.Path(), "--count",
                                "4", "--timeout", "30"});
  ChildResult used = dryRun.Finish(kRunLimitMs);
  EXPECT_EQ(used.exitCode, static_cast<DWORD>(kHostDone)) << used.err;
  Lines lines = SplitLines(used.out);
  ASSERT_EQ(lines.size(), 4u) << used.out;
  // Whatever program is in the foreground here, it has no section of its own.
  const std::string program = lines[0].substr(lines[0].find(" ("));
  EXPECT_EQ(lines, (Lines{"key 0x50 -> VK_DOWN" + program, "key 0x99 -> VK_F1" + program,
                          "key 0x26 -> VK_UP" + program, "key 0x35 -> VK_PRIOR" + program}));
}

// A Learn of a few buttons over the default keymap keeps every other binding and comment.
TEST(RckeysLearn, AFewButtonsOverTheDefaultKeymapKeepEverythingElse) {
  // Opened in binary mode, so that line ends arrive unchanged and the comparison at the end is one
  // of bytes.
  std::ifstream file(TestFolderFile("rckeys.ini"), std::ios::binary);
  std::stringstream defaults;
  defaults << file.rdbuf();
  // The test relies on the default keymap binding Up to 0x50 with a plain newline. If the defaults
  // change, it fails here rather than in a long comparison.
  ASSERT_NE(defaults.str().find("0x50=VK_UP\n"), std::string::npos);
  TempFile keymap(defaults.str(), ".ini");
  TempFile silence(WaitLine(60000), ".rcsim");
  // Up on 0x60, Down on 0x61, OK on 0x62; the rest skipped.
  std::string answers = "0x60\n0x61\n\n\n0x62\n" + std::string(kLearnStepCount - 5, '\n');
  ChildResult run = RunningChild(kRckeys, {"--learn", keymap.Path(), "--script", silence.Path(), "--timeout", "30"},
                                 answers)
                        .Finish(kRunLimitMs);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;
  std::string expected = defaults.str();
  // Edits the first match only, and fails with the text it looked for when there is none, so a
  // changed default keymap names the line that is gone.
  auto replace = [&](const std::string& from, const std::string& to) {
    size_t at = expected.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    expected.replace(at, from.size(), to);
  };
  replace("0x50=VK_UP\n", "");
  replace("0x51=VK_DOWN\n", "");
  // The three new lines stand together where OK's old line was, while the old lines of Up and Down
  // simply go. A skipped action such as Left keeps its line and its place.
  replace("0x57=VK_RETURN\n", "0x60=VK_UP\n0x61=VK_DOWN\n0x62=VK_RETURN\n");
  // LIRC's names go with the buttons.
  replace("0x50=KEY_UP\n", "");
  replace("0x51=KEY_DOWN\n", "");
  replace("0x57=KEY_OK\n", "0x60=KEY_UP\n0x61=KEY_DOWN\n0x62=KEY_OK\n");
  EXPECT_EQ(keymap.Text(), expected);
}

TEST(RckeysLearn, ButtonsFromTheRemoteControlAnswerToo) {
  TempFile keymap("", ".ini");
  // TempFile supplies a free name; with the file deleted, the wizard has to start from nothing and
  // create it.
  DeleteFileA(keymap.Path().c_str());
  std::string script = WaitLine(300);
  // 23 presses for 22 actions: the second 0x50 is offered for Down, found to be Up's, and 0x51 is
  // taken instead. That way both keep a button, and 22 are written.
  const uint8_t buttons[] = {0x50, 0x50, 0x51, 0x55, 0x56, 0x57, 0x0A, 0x10, 0x11, 0x0D, 0x35, 0x20,
                             0x21, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
  for (uint8_t button : buttons) script += Key(button);
  TempFile buttonsScript(script, ".rcsim");
  RunningChild learn(kRckeys, {"--learn", keymap.Path(), "--script", buttonsScript.Path(), "--timeout", "30"});
  ChildResult run = learn.Finish(kRunLimitMs);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;
  EXPECT_NE(run.out.find("Down: 0x50 is already bound to Up; press it again to move it here, another button to "
                         "keep both, or Enter to skip\nDown: 0x51\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("wrote 22 buttons to " + keymap.Path()), std::string::npos) << run.out;
  // A file the wizard creates has CRLF line ends, unlike an existing one, whose own line ends it
  // keeps.
  EXPECT_EQ(keymap.Text().rfind("[keys]\r\n0x50=VK_UP\r\n0x51=VK_DOWN\r\n0x55=VK_LEFT\r\n", 0), 0u)
      << keymap.Text();
}

TEST(RckeysLearn, StoppedBeforeTheEndItWritesNothing) {
  TempFile keymap("[keys]\n0x01=1\n", ".ini");
  TempFile silence(WaitLine(60000), ".rcsim");
  RunningChild learn(kRckeys, {"--learn", keymap.Path(), "--script", silence.Path(), "--timeout", "3"}, "0x50\n");
  ChildResult run = learn.Finish(kRunLimitMs);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostTooFewKeys));
  // Up was answered, yet the file shows nothing of it: the answers are written together, after the
  // last action.
  EXPECT_EQ(keymap.Text(), "[keys]\n0x01=1\n");
}

// Answers that end before the last action stop the wizard at once, with nothing written; an
// input that gives nothing leaves the answers to the remote control (above).
TEST(RckeysLearn, StandardInputThatEndsEarlyStopsItWithAMessage) {
  TempFile keymap("[keys]\n0x01=1\n", ".ini");
  TempFile silence(WaitLine(60000), ".rcsim");
  // The same answers with and without a newline at the end: a last line that is cut short by the
  // end of input still counts, so both runs get as far as asking for Left.
  for (const std::string input : {"0x50\n0x51\n", "0x50\n0x51"}) {
    RunningChild learn(kRckeys, {"--learn", keymap.Path(), "--script", silence.Path(), "--timeout", "30"}, input);
    ChildResult run = learn.Finish(kRunLimitMs);
    ASSERT_FALSE(run.timedOut) << "the wizard waited at the end of its input";
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostTooFewKeys));
    EXPECT_EQ(run.out, Intro(keymap.Path()) + "Up: 0x50\nDown: 0x51\nLeft: \n");
    EXPECT_EQ(run.err, "rckeys: standard input ended before Left was answered; " + keymap.Path() + " is as it was\n");
    EXPECT_EQ(keymap.Text(), "[keys]\n0x01=1\n");
  }
}

// --- Paths ----------------------------------------------------------------------------------

// Files by UTF-8 full path, at any length.
std::wstring FileApi(const std::string& path) {
  std::wstring wide = Wide(path);
  // MAX_PATH, 260, includes the terminating null, so a path of 259 characters still fits and one
  // of 260 needs the prefix. The prefix also turns off the usual tidying of paths: only a full
  // path with backslashes may be passed in.
  return wide.size() >= MAX_PATH ? L"\\\\?\\" + wide : wide;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  // CREATE_ALWAYS empties an existing file first, so nothing of a longer earlier content is left
  // behind.
  HANDLE file = CreateFileW(FileApi(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// Gives nothing when the file cannot be opened, which callers tell apart from a file that is there
// but empty. All sharing is allowed, so the file can be read while another process has it open.
std::optional<std::string> ReadBytes(const std::string& path) {
  HANDLE file = CreateFileW(FileApi(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  // One read of at most 65536 bytes, cut down afterwards to what came; a longer file would be
  // returned without its end.
  std::string bytes(1 << 16, '\0');
  DWORD got = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(file);
  bytes.resize(got);
  return bytes;
}

void MakeFolders(const std::string& folder) {
  // Begins after the drive's "C:\" and creates the parents from the top down: for C:\a\b first
  // C:\a, then the folder itself. Results are ignored, because a folder that is already there also
  // counts as a failure.
  for (size_t slash = folder.find('\\', 3); slash != std::string::npos; slash = folder.find('\\', slash + 1)) {
    CreateDirectoryW(FileApi(folder.substr(0, slash)).c_str(), nullptr);
  }
  CreateDirectoryW(FileApi(folder).c_str(), nullptr);
}

std::string TempFolder() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // GetTempPathW's result ends in a backslash, so the name can be appended directly. The space in
  // it makes these paths need quotes on a command line.
  return Utf8(temp) + "rckeys paths";
}

enum class PathTarget { kKeymap, kLearn, kDll, kDefaultKeymapCopy, kRunEntry };

struct PathCase {
  const char* name;
  PathTarget target;
  std::string folder;  // under the temporary folder; UTF-8
  bool relative;       // named from the child's current folder, the one it is in
};

// 100 + 1 + 100 + 1 + 100 = 302 characters, beyond MAX_PATH even before the temporary folder is
// added, while each part stays within the 255 a file system allows for one name.
const std::string kLongFolder = std::string(100, 'd') + "\\" + std::string(100, 'e') + "\\" + std::string(100, 'f');

class RckeysPaths : public RckeysInput, public testing::WithParamInterface<PathCase> {
 protected:
  void SetUp() override {
    RckeysInput::SetUp();
    // Several cases share a folder name, and so a folder. Each case must remove the files it makes
    // there, or the next would find them.
    folder_ = TempFolder() + "\\" + GetParam().folder;
    MakeFolders(folder_);
  }
  // A file of the case's folder: its full path, and how the child is told it.
  std::string Full(const char* name) const { return folder_ + "\\" + name; }
  // A relative case passes the bare name and relies on ChildFolder to start the child in the
  // file's folder; the others pass the full path.
  std::string Given(const char* name) const { return GetParam().relative ? std::string(name) : Full(name); }
  std::string ChildFolder() const { return GetParam().relative ? folder_ : ""; }

  std::string folder_;
};

std::string RoamingKeymap() {
  wchar_t* roaming = nullptr;
  SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &roaming);
  std::string path = Utf8(roaming) + "\\Quorlin\\rckeys.ini";
  // The shell allocates the string and the caller has to free it, which is done after the path has
  // been copied out.
  CoTaskMemFree(roaming);
  return path;
}

// Each gives the file the user meant: the dry run reads it, the wizard writes it, the library
// loads from it, the default keymap comes from the program's own folder and never the current
// one, and the Run entry names this copy and the full keymap path.
TEST_P(RckeysPaths, GiveTheFileTheUserMeant) {
  const PathCase& test = GetParam();
  TempFile script(Key(0x20), ".rcsim");
  // The first three targets are complete in their case and return. The last two break out to the
  // part below, which needs a whole copy of rckeys in the folder.
  switch (test.target) {
    case PathTarget::kKeymap: {
      // The mistake is deliberate: the message names the file that was read, so no key or receiver
      // is needed to see where the path led. It must be the full path, even when a bare name was
      // given.
      WriteBytes(Full("k.ini"), "[keys]\n0x20=VK_UPP\n");
      ChildResult run =
          RunningChild(kRckeys, {"--dry-run", "--keymap", Given("k.ini")}, "", ChildFolder()).Finish(kQuickRunLimitMs);
      EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostUsageError));
      EXPECT_EQ(run.err, "rckeys: " + Full("k.ini") + ":2: unknown key name \"VK_UPP\"\n");
      DeleteFileW(FileApi(Full("k.ini")).c_str());
      return;
    }
    case PathTarget::kLearn: {
      TempFile silence(WaitLine(60000), ".rcsim");
      // A file left by an earlier run would be merged into, and the exact content expected below
      // would not come out.
      DeleteFileW(FileApi(Full("learned.ini")).c_str());
      // The first of the 22 newlines ends the answer 0x50 for Up; the other 21 are empty lines
      // that skip the remaining actions.
      ChildResult run = RunningChild(kRckeys, {"--learn", Given("learned.ini"), "--script", silence.Path(), "--timeout", "30"},
                                     "0x50" + std::string(kLearnStepCount, '\n'), ChildFolder())
                            .Finish(kRunLimitMs);
      EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;
      EXPECT_NE(run.out.find("wrote 1 buttons to " + Full("learned.ini") + "\n"), std::string::npos) << run.out;
      std::optional<std::string> written = ReadBytes(Full("learned.ini"));
      ASSERT_TRUE(written.has_value()) << "not written where it was meant";
      EXPECT_EQ(*written, "[keys]\r\n0x50=VK_UP\r\n");
      DeleteFileW(FileApi(Full("learned.ini")).c_str());
      return;
    }
    case PathTarget::kDll: {
      ASSERT_TRUE(CopyFileW(Wide(TestFolderFile("QuorlinPCIRC.dll")).c_str(), FileApi(Full("QuorlinPCIRC.dll")).c_str(), FALSE));
      TempFile keymap("[keys]\n0x20=VK_UP\n", ".ini");
      ChildResult run = RunningChild(kRckeys, {"--dry-run", "--keymap", keymap.Path(), "--dll", Given("QuorlinPCIRC.dll"),
                                               "--script", script.Path(), "--count", "1", "--timeout", "20"},
                                     "", ChildFolder())
                            .Finish(kRunLimitMs);
      EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;
      // A key can be printed only after the library was loaded and delivered it, so this line
      // shows that --dll reached the copied file. The program in the foreground may be any, hence
      // the test of the beginning alone.
      EXPECT_EQ(run.out.rfind("key 0x20 -> VK_UP (", 0), 0u) << run.out;
      // Possible only now that the child has ended, since Windows does not delete a library that a
      // process has loaded.
      DeleteFileW(FileApi(Full("QuorlinPCIRC.dll")).c_str());
      return;
    }
    case PathTarget::kDefaultKeymapCopy:
    case PathTarget::kRunEntry:
      break;
  }
  // A copy of rckeys, its library and its default keymap in the case's folder.
  for (const char* file : {"rckeys.exe", "QuorlinPCIRC.dll"}) {
    ASSERT_TRUE(CopyFileW(Wide(TestFolderFile(file)).c_str(), FileApi(Full(file)).c_str(), FALSE)) << file;
  }
  // The planted keymap binds 0x20 to something else, so VK_F7 in the output shows which of the two
  // files was read.
  const std::string defaults = "[keys]\n0x20=VK_F7\n";
  WriteBytes(Full("rckeys.ini"), defaults);
  const std::string copy = Full("rckeys.exe");
  if (test.target == PathTarget::kDefaultKeymapCopy) {
    // What the current folder holds never takes the default's place.
    const std::string planted = TempFolder() + "\\planted";
    MakeFolders(planted);
    // Taking this keymap by mistake would show in the printed action, and the dry run would still
    // not start the program. The broken library beside it would keep the run from getting any key.
    WriteBytes(planted + "\\rckeys.ini", "[keys]\n0x20=run \"C:\\windows\\system32\\notepad.exe\"\n");
    WriteBytes(planted + "\\QuorlinPCIRC.dll", "not a library");
    const std::string roaming = RoamingKeymap();
    // The keymap in the roaming folder belongs to the user account, so it is kept here and written
    // back after the run. It has to be away meanwhile: the default is copied only where no keymap
    // exists yet.
    std::optional<std::string> saved = ReadBytes(roaming);
    DeleteFileW(Wide(roaming).c_str());
    ChildResult run =
        RunningChild(copy, {"--dry-run", "--script", script.Path(), "--count", "1", "--timeout", "20"}, "", planted)
            .Finish(kRunLimitMs);
    // Read before the saved keymap is written back, which would replace the copy under test.
    std::optional<std::string> copied = ReadBytes(roaming);
    if (saved) WriteBytes(roaming, *saved);
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;
    EXPECT_EQ(run.out.rfind("key 0x20 -> VK_F7 (", 0), 0u) << run.out;
    EXPECT_EQ(copied, std::optional<std::string>(defaults));
  } else {
    // Another copy's entry is this one's once clicked; clicked again, it goes.
    const std::wstring other = L"\"C:\\Other\\rckeys.exe\" --keymap C:\\Other\\k.ini";
    // The size is in bytes and includes the terminating null.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kRunKeyPath, kRunValueName, REG_SZ, other.c_str(),
                              static_cast<DWORD>((other.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    WriteBytes(Full("k.ini"), "[keys]\n0x20=VK_UP\n");
    TempFile silence(WaitLine(60000), ".rcsim");
    RunningChild rckeys(copy, {"--keymap", Given("k.ini"), "--script", silence.Path(), "--timeout", "40"}, "",
                        ChildFolder());
    HWND window = WaitForWindowOf(rckeys.Id(), RCKEYS_WINDOW_CLASS, 10000);
    ASSERT_NE(window, nullptr);
    PostMessageW(window, WM_COMMAND, kCommandStartWithWindows, 0);
    // The entry must hold the full keymap path even where the child was given a bare name: at the
    // next logon the current folder is another one, and the name would lead nowhere.
    const std::wstring expected =
        Wide("\"" + copy + "\" --keymap " + QuoteCommandLineArgument(Full("k.ini")));
    EXPECT_TRUE(PumpUntil([&] { return RunEntryValue() == expected; }, 5000))
        << Utf8(RunEntryValue().value_or(L"(none)"));
    PostMessageW(window, WM_COMMAND, kCommandStartWithWindows, 0);
    EXPECT_TRUE(PumpUntil([] { return !RunEntryValue().has_value(); }, 5000)) << "this copy's entry stays";
    PostMessageW(window, WM_COMMAND, kCommandExit, 0);
    EXPECT_EQ(rckeys.Finish(kRunLimitMs).exitCode, static_cast<DWORD>(kHostDone));
    // This fixture derives from RckeysInput, not RckeysMenu, so no TearDown clears the entry when
    // the second click has failed to.
    RemoveRunEntry();
    DeleteFileW(FileApi(Full("k.ini")).c_str());
  }
  // The copies go last, after the child has ended, because a running program's file cannot be
  // deleted.
  for (const char* file : {"rckeys.exe", "QuorlinPCIRC.dll", "rckeys.ini"}) DeleteFileW(FileApi(Full(file)).c_str());
}

// The cases beyond MAX_PATH all use full paths: a process's current folder is itself bound by that
// limit by default, so a child could not be started in such a folder to use a bare name.
INSTANTIATE_TEST_SUITE_P(
    Table, RckeysPaths,
    testing::Values(PathCase{"KeymapRelative", PathTarget::kKeymap, "plain", true},
                    PathCase{"KeymapAbsolute", PathTarget::kKeymap, "plain", false},
                    PathCase{"KeymapCyrillicRelative", PathTarget::kKeymap, "Программы", true},
                    PathCase{"KeymapCjk", PathTarget::kKeymap, "テレビ番組", false},
                    PathCase{"KeymapOverMaxPath", PathTarget::kKeymap, kLongFolder, false},
                    PathCase{"LearnRelative", PathTarget::kLearn, "plain", true},
                    PathCase{"LearnCyrillic", PathTarget::kLearn, "Программы", false},
                    PathCase{"LearnCjkRelative", PathTarget::kLearn, "テレビ番組", true},
                    PathCase{"LearnOverMaxPath", PathTarget::kLearn, kLongFolder, false},
                    PathCase{"DllRelative", PathTarget::kDll, "plain", true},
                    PathCase{"DllCyrillic", PathTarget::kDll, "Программы", false},
                    PathCase{"DllCjkRelative", PathTarget::kDll, "テレビ番組", true},
                    PathCase{"DllOverMaxPath", PathTarget::kDll, kLongFolder, false},
                    PathCase{"DefaultKeymapCopyCyrillic", PathTarget::kDefaultKeymapCopy, "Программы", false},
                    PathCase{"DefaultKeymapCopyCjk", PathTarget::kDefaultKeymapCopy, "テレビ番組", false},
                    PathCase{"RunEntryCyrillicRelativeKeymap", PathTarget::kRunEntry, "Программы", true},
                    PathCase{"RunEntryCjk", PathTarget::kRunEntry, "テレビ番組", false}),
    [](const testing::TestParamInfo<PathCase>& test) { return std::string(test.param.name); });

// Called for each child window, with the address of the string to append to. Returning TRUE keeps
// the enumeration going; a control without a caption adds just a bar.
BOOL CALLBACK CollectText(HWND child, LPARAM texts) {
  wchar_t text[1024] = {};
  GetWindowTextW(child, text, 1024);
  *reinterpret_cast<std::string*>(texts) += Utf8(text) + "|";
  return TRUE;
}

std::string ListRows(HWND list) {
  std::string rows;
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT row = 0; row < count; ++row) {
    wchar_t text[512] = {};
    // LB_GETTEXT is told no buffer size, so a row must fit the 512 characters with its null. The
    // system carries the text across from the other process for this message.
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
    rows += Utf8(text) + "\n";
  }
  return rows;
}

// The menu's item, and a click on the problems' balloon, show a window that names the keymap
// once and lists every problem by its line.
class RckeysProblems : public RckeysMenu, public testing::WithParamInterface<const char*> {};

TEST_P(RckeysProblems, ListEveryProblemByItsLineAndNameThePathOnce) {
  keymap_.Rewrite("[keys]\n0x20=VK_UPP\n0x21=crtl+A\n[vlc]\n");
  Start(WaitLine(60000));
  // The parameter is a plain char pointer; without the std::string the comparison would be one of
  // addresses.
  if (std::string(GetParam()) == "Menu") {
    Command(kCommandShowProblems);
  } else {
    // What the notification area sends when the user clicks the balloon.
    ASSERT_TRUE(PostMessageW(window_rckeys_, AppWindow::kTrayMessage, 1, NIN_BALLOONUSERCLICK));
  }
  HWND problems = WaitForWindowOf(rckeys_->Id(), RCKEYS_PROBLEMS_WINDOW_CLASS, 10000);
  ASSERT_NE(problems, nullptr) << "no list of the problems";
  wchar_t title[256] = {};
  // The window can be found by its class before it has its title, so the wait is for both the text
  // and visibility. The expectations below report a failure.
  PumpUntil([&] { return GetWindowTextW(problems, title, 256) > 0 && IsWindowVisible(problems); }, 5000);
  EXPECT_EQ(Utf8(title), "rckeys: 3 problems in the keymap");
  EXPECT_EQ(ListRows(GetDlgItem(problems, kProblemsList)),
            "Line 2: unknown key name \"VK_UPP\"\n"
            "Line 3: unknown modifier \"crtl\" (ctrl, alt, shift or win)\n"
            "Line 4: [vlc] is neither [keys] nor a program's executable name, [NAME.exe]\n");
  std::string texts;
  EnumChildWindows(problems, &CollectText, reinterpret_cast<LPARAM>(&texts));
  const std::string& path = keymap_.Path();
  // In order: the path, the list box with no caption of its own, hence the double bar, and the two
  // buttons. The rows give line numbers without the path, so it appears once in the window.
  EXPECT_EQ(texts, "Keymap: " + path + "||&Open keymap|Close|") << "the path, once, and the two buttons";
  PostMessageW(problems, WM_COMMAND, MAKEWPARAM(kProblemsClose, BN_CLICKED), 0);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(problems); }, 5000));
  Command(kCommandExit);
  ChildResult run = rckeys_->Finish(kRunLimitMs);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone));
}

INSTANTIATE_TEST_SUITE_P(From, RckeysProblems, testing::Values("Menu", "Balloon"),
                         [](const testing::TestParamInfo<const char*>& test) { return std::string(test.param); });

// The handler of INI files, as a program of the test's own: it writes what it was asked to open
// into a file. In the machine's classes, which Wine's HKEY_CLASSES_ROOT alone shows; the earlier
// handler is back when it goes.
class IniHandler {
 public:
  // Keeps the present default value of .ini, then points it to a class of the test's own whose
  // open command is cmd. Nothing may start opening files before the constructor is through.
  IniHandler() {
    wchar_t old[256] = {};
    DWORD size = sizeof(old);
    if (RegGetValueW(HKEY_CLASSES_ROOT, L".ini", nullptr, RRF_RT_REG_SZ, nullptr, old, &size) == ERROR_SUCCESS) {
      old_ = old;
    }
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    // The shell replaces %1 with the path it opens, and echo writes it with the quotes around it;
    // that is why the test expects a quoted path.
    const std::wstring command =
        L"\"" + std::wstring(system) + L"\\cmd.exe\" /c echo \"%1\">\"" + Wide(opened_.Path()) + L"\"";
    Set(L".ini", kProgId);
    Set(std::wstring(kProgId) + L"\\shell\\open\\command", command);
    opened_.Rewrite("");
  }
  // First the test's own class goes, then .ini gets back what it had: its earlier value, or no
  // default value if there was none.
  ~IniHandler() {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kProgId);
    if (old_.empty()) {
      RegDeleteKeyValueW(HKEY_CLASSES_ROOT, L".ini", nullptr);
    } else {
      Set(L".ini", old_);
    }
  }
  // A copy's destructor would put the old handler back while the original is still in use.
  IniHandler(const IniHandler&) = delete;
  IniHandler& operator=(const IniHandler&) = delete;
  // What it was asked to open, the line cmd's echo writes.
  std::string Opened() const { return opened_.Text(); }

 private:
  static constexpr wchar_t kProgId[] = L"QuorlinRcKeysTest.ini";
  static void Set(const std::wstring& key, const std::wstring& value) {
    // A null value name means the key's default value, and RegSetKeyValueW creates the key when it
    // does not exist.
    RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  TempFile opened_{"", ".txt"};
  std::wstring old_;
};

// The menu's Open keymap and the problems window's both open the keymap with the user's handler
// of INI files, whatever the keymap's own name ends in.
class RckeysOpenKeymap : public RckeysMenu, public testing::WithParamInterface<const char*> {};

TEST_P(RckeysOpenKeymap, OpensItWithTheUsersIniHandler) {
  // Registered before rckeys starts and, as the first local, still there until the test ends. The
  // file is opened by another process at a time of its own, so the handler has to last that long.
  IniHandler handler;
  keymap_.Rewrite("[keys]\n0x20=VK_UPP\n");
  Start(WaitLine(60000));
  HWND problems = nullptr;
  if (std::string(GetParam()) == "Menu") {
    Command(kCommandOpenKeymap);
  } else {
    Command(kCommandShowProblems);
    problems = WaitForWindowOf(rckeys_->Id(), RCKEYS_PROBLEMS_WINDOW_CLASS, 10000);
    ASSERT_NE(problems, nullptr);
    PostMessageW(problems, WM_COMMAND, MAKEWPARAM(kProblemsOpen, BN_CLICKED), 0);
  }
  const std::string expected = "\"" + keymap_.Path() + "\"";
  // Compared by its beginning, since echo ends its line after the closing quote.
  EXPECT_TRUE(PumpUntil([&] { return handler.Opened().rfind(expected, 0) == 0; }, 15000)) << handler.Opened();
  if (problems != nullptr) PostMessageW(problems, WM_CLOSE, 0, 0);
  Command(kCommandExit);
  ChildResult run = rckeys_->Finish(kRunLimitMs);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone));
}

INSTANTIATE_TEST_SUITE_P(From, RckeysOpenKeymap, testing::Values("Menu", "ProblemsWindow"),
                         [](const testing::TestParamInfo<const char*>& test) { return std::string(test.param); });

// --- The Learn window, driven as a user drives it ---------------------------------------------

std::string ControlText(HWND window, int control) {
  wchar_t text[512] = {};
  GetWindowTextW(GetDlgItem(window, control), text, 512);
  return Utf8(text);
}

std::string ListLine(HWND window, int index) {
  wchar_t text[256] = {};
  SendMessageW(GetDlgItem(window, kLearnList), LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  return Utf8(text);
}

TEST_F(RckeysMenu, LearnOpensAWindowThatMergesWhatItLearned) {
  // Up has a button that is to be replaced, and 0x70 has an action that is to cause a conflict.
  // The comment and the section of another program are there to be left alone.
  keymap_.Rewrite("; mine\n[keys]\n0x26=VK_UP\n0x70=VK_F1\n[vlc.exe]\n0x20=n\n");
  Start(WaitLine(60000));
  Command(kCommandLearn);
  HWND learn = WaitForWindowOf(rckeys_->Id(), RCKEYS_LEARN_WINDOW_CLASS, 10000);
  ASSERT_NE(learn, nullptr) << "no Learn window";
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(learn) != FALSE; }, 5000)) << "the Learn window is hidden";
  // The actions with their buttons; the one asked for marked.
  EXPECT_EQ(ListLine(learn, 0), "\u25B6 Up\t0x26");
  EXPECT_EQ(ListLine(learn, 1), "    Down\t\u2014");
  EXPECT_EQ(ControlText(learn, kLearnAsked), "Press the button for\nUp");
  // Posts a key to rckeys' own window with the message the library uses; the script itself is
  // silent, so the test alone decides when a button is pressed.
  auto key = [&](uint8_t byte) { PostMessageW(window_rckeys_, fixed::kKeyMessage, 0, byte); };
  auto click = [&](int control) { PostMessageW(learn, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED), 0); };
  // Keys and clicks are posted, so their effect comes later. Waiting for the expected text after a
  // step keeps the next one from overtaking it.
  auto shows = [&](int control, const std::string& text) {
    return PumpUntil([&] { return ControlText(learn, control) == text; }, 5000);
  };

  key(0x50);
  EXPECT_TRUE(shows(kLearnKey, "Key: 0x50")) << ControlText(learn, kLearnKey);
  EXPECT_TRUE(shows(kLearnStatus, "Up: 0x50.")) << ControlText(learn, kLearnStatus);
  EXPECT_EQ(ListLine(learn, 0), "    Up\t0x50 (new)");
  // Skips Down, which had no button and gets none, and goes on to Left.
  click(kLearnSkip);
  EXPECT_TRUE(shows(kLearnAsked, "Press the button for\nLeft")) << ControlText(learn, kLearnAsked);
  key(0x70);
  EXPECT_TRUE(shows(kLearnStatus,
                    "0x70 is already bound to VK_F1. Press it again to move it to Left, or another button to keep both."))
      << ControlText(learn, kLearnStatus);
  // The first press of a bound button only asks; the same button again confirms the move.
  key(0x70);
  EXPECT_TRUE(shows(kLearnStatus, "0x70 moved from VK_F1 to Left.")) << ControlText(learn, kLearnStatus);
  // Back asks for Left again and also undoes the move, so 0x70 is VK_F1's once more, as the saved
  // file shows.
  click(kLearnBack);
  EXPECT_TRUE(shows(kLearnAsked, "Press the button for\nLeft")) << ControlText(learn, kLearnAsked);
  key(0x71);
  EXPECT_TRUE(shows(kLearnStatus, "Left: 0x71.")) << ControlText(learn, kLearnStatus);
  // Finishing before the last action writes what was learned so far, unlike the console wizard,
  // which writes nothing when it is stopped early. The two buttons are 0x50 for Up and 0x71 for
  // Left.
  click(kLearnFinish);
  EXPECT_TRUE(shows(kLearnStatus, "Wrote 2 buttons to the keymap; every other line is as it was."))
      << ControlText(learn, kLearnStatus);
  EXPECT_EQ(ControlText(learn, kLearnFinish), "&Close");
  EXPECT_TRUE(IsWindow(learn)) << "the result must stay until the user closes it";
  // 0x26=VK_UP is gone, because Up has a new button, and both new lines stand at the end of
  // [keys].
  EXPECT_EQ(keymap_.Text(), "; mine\n[keys]\n0x70=VK_F1\n0x50=VK_UP\n0x71=VK_LEFT\n[vlc.exe]\n0x20=n\n");

  // The same button, now named Close, closes the window instead of writing.
  click(kLearnFinish);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(learn); }, 5000)) << "Close left the window";
  // The keys are the keymap's again, the learned ones with them.
  window_.Clear();
  // Posts the key again after each second without a result, for up to 8 s, as rckeys may need a
  // moment to send keys again and the test window to have the foreground.
  PumpUntil([&] { key(0x50); return PumpUntil([&] { return window_.KeyUps() >= 1; }, 1000); }, 8000);
  // This 0x26 is the code of VK_UP, not the remote's button of that number: the learned 0x50 now
  // sends Up. Only the first message is compared, since repeated posts may have brought several
  // presses.
  EXPECT_EQ(KeyMessages(window_).front(), "WM_KEYDOWN 0x26");
  Command(kCommandExit);
  ChildResult run = rckeys_->Finish(kRunLimitMs);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;
  EXPECT_EQ(run.err, "");
}

// --- Ctrl+C in a console mode -----------------------------------------------------------------

TEST(RckeysCtrlC, StopsTheDryRun) {
  TempFile keymap("[keys]\n0x0C=VK_F1\n", ".ini");
  TempFile script(Key(0x0C) + WaitLine(60000), ".rcsim");
  // The one key makes the first line of output, at which RunChild sends Ctrl+C. The script is then
  // silent for 60 s and no --count is given, so nothing else ends the run early.
  ChildResult run = RunChild(kRckeys, {"--dry-run", "--keymap", keymap.Path(), "--script", script.Path(),
                                       "--timeout", "25"},
                             kRunLimitMs, ChildInterrupt::kCtrlCAfterFirstLine);
  ASSERT_FALSE(run.timedOut) << "Ctrl+C did not stop rckeys";
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;
  EXPECT_EQ(run.out.rfind("key 0x0C -> VK_F1 (", 0), 0u) << run.out;
  // Less than the 25 s of --timeout, so the run was ended by Ctrl+C and not by running out of
  // time.
  EXPECT_LT(run.milliseconds, 20000u);
}

}  // namespace
