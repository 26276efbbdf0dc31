// SPDX-License-Identifier: MIT
// "Check the receiver…": the window shows each link's line as the check finds it, ends with the
// result, saves the report, and lets go of the check when it is closed in the middle of it; and
// rckeys opens it from its menu, lends it the library and takes the keys again once it is closed.
//
// With QUORLIN_CHECK_WINDOW_HOLD=FILE, each window stays up once its check has ended until FILE,
// which the test creates then, is deleted: for screenshots of the window as the user sees it.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "check_window.h"
#include "menu_commands.h"
#include "message_pump.h"
#include "rckeys_run.h"
#include "running_child.h"
#include "simulator_script.h"

namespace {

std::wstring BinFolder() {
  wchar_t path[4096];
  const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring Text(HWND window, int control) {
  HWND child = GetDlgItem(window, control);
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Pumps this thread's messages until done() holds; each posted line wakes it.
template <typename Done>
void PumpUntil(Done done) {
  while (!done()) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (!done()) MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

void HoldForScreenshot() {
  char hold[4096];
  const DWORD length = GetEnvironmentVariableA("QUORLIN_CHECK_WINDOW_HOLD", hold, sizeof(hold));
  if (length == 0 || length >= sizeof(hold)) return;
  std::ofstream(hold) << "shown\n";
  std::string folder(hold);
  folder.resize(folder.find_last_of("\\/") + 1);
  HANDLE change = FindFirstChangeNotificationA(folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
  while (GetFileAttributesA(hold) != INVALID_FILE_ATTRIBUTES) {
    MsgWaitForMultipleObjectsEx(1, &change, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    FindNextChangeNotification(change);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  FindCloseChangeNotification(change);
}

TEST(CheckWindow, ShowsEveryLinkOfAHealthyReceiverAndSavesTheReport) {
  SimulatorScript script(CodeLine(0x00FF0CF3) + CodeLine(0xA55A3CC3) + CodeLine(0x00FF20DF));
  CheckWindow window(nullptr, BinFolder() + L"QuorlinPCIRC.dll", {20, 3});
  ASSERT_TRUE(window.Open());
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window.Handle(), kCheckSave))) << "nothing to save while it checks";
  PumpUntil([&] { return window.Finished(); });

  const std::wstring lines = Text(window.Handle(), kCheckLines);
  for (const wchar_t* expected :
       {L"1 receiver: ok: \"Quorlin Receiver Simulator\" in the receiver device category\r\n",
        L"4 registers: ok: 0xE0 reads 0x00000078, 0x2C reads 0x00000010\r\n",
        L"6 decoding: ok: 3 of 3 buffers give a key\r\n", L"  buffer 2: 32 pulses, code 0xA55A3CC3, key 0x3C\r\n",
        L"7 keys: ok: 3 keys reached the host window\r\n"}) {
    EXPECT_NE(lines.find(expected), std::wstring::npos) << expected;
  }
  EXPECT_EQ(Text(window.Handle(), kCheckStatus), L"Every link is ok: the remote's keys reach programs.");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window.Handle(), kCheckSave)));

  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring report = std::wstring(temp) + L"quorlin-check-window-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  std::string error;
  ASSERT_TRUE(window.SaveReport(report, &error)) << error;
  std::ifstream file(report.c_str(), std::ios::binary);
  std::stringstream saved;
  saved << file.rdbuf();
  file.close();
  DeleteFileW(report.c_str());
  EXPECT_NE(saved.str().find("\r\n7 keys: ok: 3 keys reached the host window\r\n"), std::string::npos) << saved.str();
  EXPECT_NE(saved.str().find("\r\nResult: every link is ok\r\n"), std::string::npos) << saved.str();
  HoldForScreenshot();
}

TEST(CheckWindow, NamesTheFailingLink) {
  SimulatorScript script(WaitLine(60000));
  CheckWindow window(nullptr, BinFolder() + L"QuorlinPCIRC.dll", {2, std::nullopt});
  ASSERT_TRUE(window.Open());
  PumpUntil([&] { return window.Finished(); });
  const std::wstring lines = Text(window.Handle(), kCheckLines);
  EXPECT_NE(lines.find(L"\r\n5 samples: problem: no sample buffer came in 2 seconds. What to do: "), std::wstring::npos)
      << lines.c_str();
  EXPECT_EQ(lines.find(L"6 decoding"), std::wstring::npos) << "the check goes on after the problem";
  EXPECT_EQ(Text(window.Handle(), kCheckStatus), L"Link 5 (samples) has a problem; its line says what to do.");
  HoldForScreenshot();
}

// Closed while it waits for buttons, the window ends the check at once, and the library is free
// for its owner again.
TEST(CheckWindow, ClosedInTheMiddleLetsGoOfTheCheck) {
  SimulatorScript script(WaitLine(60000));
  {
    CheckWindow window(nullptr, BinFolder() + L"QuorlinPCIRC.dll", {600, std::nullopt});
    ASSERT_TRUE(window.Open());
    PumpUntil([&] { return Text(window.Handle(), kCheckLines).find(L"5 samples: Press") != std::wstring::npos; });
    SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(kCheckClose, BN_CLICKED), 0);
    EXPECT_FALSE(window.Open());
  }
  SimulatorScript again(CodeLine(0x00FF0CF3));
  CheckWindow window(nullptr, BinFolder() + L"QuorlinPCIRC.dll", {20, 1});
  PumpUntil([&] { return window.Finished(); });
  EXPECT_NE(Text(window.Handle(), kCheckLines).find(L"7 keys: ok: 1 key reached the host window"), std::wstring::npos);
}

// The window's text, read across processes.
std::wstring ChildText(HWND window, int control) {
  wchar_t text[8192] = {};
  DWORD_PTR length = 0;
  SendMessageTimeoutW(GetDlgItem(window, control), WM_GETTEXT, 8192, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 5000,
                      &length);
  return std::wstring(text, static_cast<size_t>(length));
}

TEST(CheckWindow, RckeysOpensItFromItsMenuAndTakesTheKeysAgainAfter) {
  TempFile keymap("[keys]\n0x0C=VK_VOLUME_MUTE\n", ".ini");
  // Each graph plays the script from its start: rckeys', the check's, then rckeys' again.
  TempFile script(Key(0x0C) + WaitLine(60000), ".rcsim");
  RunningChild rckeys(kRckeys, {"--dry-run", "--keymap", keymap.Path(), "--script", script.Path(), "--timeout", "50"});
  ASSERT_TRUE(rckeys.Started());
  const auto keyLines = [&] { return SplitLines(rckeys.Out()).size(); };
  ::PumpUntil([&] { return keyLines() >= 1 || rckeys.HasExited(); }, kRunLimitMs);
  if (keyLines() != 1) {
    ChildResult ended = rckeys.Finish(kQuickRunLimitMs);
    FAIL() << "rckeys printed no key: status " << ended.exitCode << ", " << ended.out << ended.err;
  }
  HWND window = WaitForWindowOf(rckeys.Id(), RCKEYS_WINDOW_CLASS, 10000);
  ASSERT_NE(window, nullptr);

  PostMessageW(window, WM_COMMAND, kCommandCheckReceiver, 0);
  HWND check = WaitForWindowOf(rckeys.Id(), RCKEYS_CHECK_WINDOW_CLASS, 10000);
  ASSERT_NE(check, nullptr) << "no check window";
  // The check waits its ten seconds for buttons, then says what came.
  const std::wstring lastLine = L"7 keys: ok: 1 key reached the host window";
  std::wstring lines;
  ::PumpUntil(
      [&] {
        lines = ChildText(check, kCheckLines);
        return lines.find(lastLine) != std::wstring::npos || rckeys.HasExited();
      },
      kRunLimitMs);
  EXPECT_NE(lines.find(lastLine), std::wstring::npos) << Utf8(lines);
  EXPECT_EQ(keyLines(), 1u) << "rckeys took a key while the check had the library: " << rckeys.Out();

  PostMessageW(check, WM_CLOSE, 0, 0);
  ::PumpUntil([&] { return keyLines() >= 2 || rckeys.HasExited(); }, kRunLimitMs);
  EXPECT_EQ(keyLines(), 2u) << "rckeys took no key after the check: " << rckeys.Out();
  PostMessageW(window, WM_COMMAND, kCommandExit, 0);
  ChildResult run = rckeys.Finish(kRunLimitMs);
  EXPECT_EQ(run.exitCode, 0u) << run.err;
}

}  // namespace
