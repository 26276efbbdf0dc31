// SPDX-License-Identifier: MIT
// What an installer asks of a running rckeys: --exit while its menu or a window of its own is
// open; the copy-only requests that leave another copy (the other architecture's) running; the
// note that starts the upgraded copy again; and the removal of this copy's Run entry.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_window.h"
#include "host_exit_status.h"
#include "check_window.h"
#include "learn_window.h"
#include "menu_commands.h"
#include "problems_window.h"
#include "rckeys_run.h"
#include "run_entry.h"
#include "running_child.h"

namespace {

constexpr DWORD kWindowWaitMs = 10000;

std::optional<std::wstring> RegistryText(const wchar_t* key, const wchar_t* name) {
  wchar_t value[2048];
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(value);
}

bool KeyExists(const wchar_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::optional<std::wstring> RunEntry() { return RegistryText(kRunKeyPath, kRunValueName); }
// The upgrade's note, as an installer's two calls leave it for each other.
std::optional<std::wstring> RestartNote() {
  return RegistryText(L"Software\\Quorlin\\rckeys", L"StartAfterUpgrade");
}

void WriteRunEntryText(const std::wstring& command) { ASSERT_TRUE(WriteRunEntry(command)); }

// A visible top-level window of the process, of the class, within waitMs.
HWND WaitForVisibleWindowOf(DWORD processId, const wchar_t* windowClass, DWORD waitMs = kWindowWaitMs) {
  HWND found = nullptr;
  PumpUntil(
      [&] {
        found = WaitForWindowOf(processId, windowClass, 0);
        return found != nullptr && IsWindowVisible(found);
      },
      waitMs);
  return found != nullptr && IsWindowVisible(found) ? found : nullptr;
}

class RckeysInstance : public testing::Test {
 protected:
  void SetUp() override {
    RemoveRunEntry();
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Quorlin\\rckeys", L"StartAfterUpgrade");
  }
  void TearDown() override {
    RemoveRunEntry();
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Quorlin\\rckeys", L"StartAfterUpgrade");
  }

  // rckeys in the notification area, as the Start menu starts it.
  void Start(const std::string& program = kRckeys) {
    rckeys_ = std::make_unique<RunningChild>(
        program, std::vector<std::string>{"--keymap", keymap_.Path(), "--script", script_.Path(), "--timeout", "60"});
    window_ = WaitForWindowOf(rckeys_->Id(), RCKEYS_WINDOW_CLASS, kWindowWaitMs);
    ASSERT_NE(window_, nullptr) << "rckeys' window did not appear";
  }
  ChildResult Ask(const std::string& program, const char* request) {
    return RunningChild(program, {request}).Finish(kQuickRunLimitMs);
  }
  void ExpectEnded() {
    ChildResult run = rckeys_->Finish(kRunLimitMs);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;
  }

  TempFile keymap_{"[keys]\n0x20=VK_UP\n", ".ini"};
  TempFile script_{WaitLine(60000), ".rcsim"};
  std::unique_ptr<RunningChild> rckeys_;
  HWND window_ = nullptr;
};

// --- --exit with a modal loop running ------------------------------------------------------

struct OpenCase {
  const char* name;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  const wchar_t* windowClass;  // what it opens
  // Then, when set, this command to the window it opened, which opens a window of thenClass.
  WORD thenCommand;
  const wchar_t* thenClass;
};

class RckeysExitWhileOpen : public RckeysInstance, public testing::WithParamInterface<OpenCase> {};

TEST_P(RckeysExitWhileOpen, ClosesItAndEndsInTime) {
  Start();
  const OpenCase& test = GetParam();
  ASSERT_TRUE(PostMessageW(window_, test.message, test.wParam, test.lParam));
  const HWND opened = WaitForVisibleWindowOf(rckeys_->Id(), test.windowClass);
  ASSERT_NE(opened, nullptr) << "nothing opened";
  if (test.thenClass != nullptr) {
    // The button does something once the window is ready for it (the check window's, once its
    // check has ended, which takes its wait for buttons): clicked again until its dialog is there.
    HWND dialog = nullptr;
    for (int tries = 0; tries < 30 && dialog == nullptr; ++tries) {
      ASSERT_TRUE(PostMessageW(opened, WM_COMMAND, MAKEWPARAM(test.thenCommand, BN_CLICKED), 0));
      dialog = WaitForVisibleWindowOf(rckeys_->Id(), test.thenClass, 1000);
    }
    ASSERT_NE(dialog, nullptr) << "its dialog did not open";
  }
  // A request that the modal loop held back would end --exit after its 10 s with status 5.
  ChildResult exit = RunningChild(kRckeys, {"--exit"}).Finish(kQuickRunLimitMs);
  ASSERT_FALSE(exit.timedOut);
  EXPECT_EQ(exit.exitCode, static_cast<DWORD>(kHostDone)) << exit.err;
  EXPECT_EQ(exit.out + exit.err, "");
  ExpectEnded();
}

INSTANTIATE_TEST_SUITE_P(
    Open, RckeysExitWhileOpen,
    testing::Values(OpenCase{"TrayMenu", AppWindow::kTrayMessage, 0, WM_RBUTTONUP, L"#32768", 0, nullptr},
                    OpenCase{"ProblemsWindow", WM_COMMAND, kCommandShowProblems, 0, RCKEYS_PROBLEMS_WINDOW_CLASS, 0,
                             nullptr},
                    OpenCase{"LearnWindow", WM_COMMAND, kCommandLearn, 0, RCKEYS_LEARN_WINDOW_CLASS, 0, nullptr},
                    // The receiver check's Save report… file dialog, a modal loop of its own.
                    OpenCase{"SaveReportDialog", WM_COMMAND, kCommandCheckReceiver, 0, RCKEYS_CHECK_WINDOW_CLASS,
                             kCheckSave, L"#32770"}),
    [](const testing::TestParamInfo<OpenCase>& test) { return std::string(test.param.name); });

// --- Copies --------------------------------------------------------------------------------

// rckeys.exe copied to a folder of the test's own, as the other architecture's package
// installs its own copy.
class RckeysCopies : public RckeysInstance {
 protected:
  void SetUp() override {
    RckeysInstance::SetUp();
    wchar_t temp[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    folder_ = std::filesystem::path(temp) / ("rckeys copy " + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(folder_);
    other_ = (folder_ / "rckeys.exe").wstring();
    ASSERT_TRUE(CopyFileW(Wide(TestFolderFile(kRckeys)).c_str(), other_.c_str(), FALSE));
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    RckeysInstance::TearDown();
  }
  std::string Other() const { return Utf8(other_); }
  std::wstring CommandOf(const std::string& program) const { return L"\"" + Wide(program) + L"\""; }

  std::filesystem::path folder_;
  std::wstring other_;
};

TEST_F(RckeysCopies, AnotherCopysRequestsLeaveThisCopyRunningAndItsRunEntryInPlace) {
  Start();
  WriteRunEntryText(CommandOf(TestFolderFile(kRckeys)));
  for (const char* request : {"--exit-copy", "--exit-for-upgrade", "--uninstall"}) {
    ChildResult run = Ask(Other(), request);
    EXPECT_FALSE(run.timedOut) << request;
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << request << ": " << run.err;
    EXPECT_EQ(run.out + run.err, "") << request;
  }
  EXPECT_FALSE(rckeys_->HasExited()) << "another copy's request ended it";
  EXPECT_EQ(RunEntry(), CommandOf(TestFolderFile(kRckeys)));
  EXPECT_EQ(RestartNote(), std::nullopt) << "a note for a copy that was not ended";
  ChildResult exit = Ask(kRckeys, "--exit-copy");
  EXPECT_EQ(exit.exitCode, static_cast<DWORD>(kHostDone)) << exit.err;
  EXPECT_TRUE(rckeys_->HasExited()) << "its own copy's request did not end it";
  ExpectEnded();
}

TEST_F(RckeysCopies, UninstallEndsThisCopyAndRemovesOnlyItsOwnRunEntry) {
  Start();
  WriteRunEntryText(CommandOf(TestFolderFile(kRckeys)) + L" --keymap x.ini");
  ChildResult run = Ask(kRckeys, "--uninstall");
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;
  EXPECT_TRUE(rckeys_->HasExited());
  ExpectEnded();
  EXPECT_EQ(RunEntry(), std::nullopt) << "this copy's Run entry stays";

  // Another copy's entry is the other package's, and stays; with nothing running.
  WriteRunEntryText(CommandOf(Other()));
  run = Ask(kRckeys, "--uninstall");
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;
  EXPECT_EQ(RunEntry(), CommandOf(Other()));
}

TEST_F(RckeysCopies, AnUpgradeStartsTheCopyThatItEndedAgain) {
  Start();
  ChildResult ended = Ask(kRckeys, "--exit-for-upgrade");
  EXPECT_EQ(ended.exitCode, static_cast<DWORD>(kHostDone)) << ended.err;
  EXPECT_TRUE(rckeys_->HasExited());
  ExpectEnded();
  EXPECT_EQ(RestartNote(), Wide(TestFolderFile(kRckeys)));

  // The other copy's package leaves the note alone.
  ChildResult other = Ask(Other(), "--start-after-upgrade");
  EXPECT_EQ(other.exitCode, static_cast<DWORD>(kHostDone)) << other.err;
  EXPECT_EQ(RestartNote(), Wide(TestFolderFile(kRckeys)));

  RunningChild again(kRckeys, {"--start-after-upgrade"});
  HWND window = WaitForWindowOf(again.Id(), RCKEYS_WINDOW_CLASS, kWindowWaitMs);
  ASSERT_NE(window, nullptr) << "the upgraded copy did not start";
  EXPECT_EQ(RestartNote(), std::nullopt) << "the note stays";
  EXPECT_FALSE(KeyExists(L"Software\\Quorlin\\rckeys")) << "its empty key stays";
  ASSERT_TRUE(PostMessageW(window, WM_COMMAND, kCommandExit, 0));
  EXPECT_EQ(again.Finish(kRunLimitMs).exitCode, static_cast<DWORD>(kHostDone));

  // Without a note it does nothing.
  ChildResult none = Ask(kRckeys, "--start-after-upgrade");
  EXPECT_FALSE(none.timedOut);
  EXPECT_EQ(none.exitCode, static_cast<DWORD>(kHostDone)) << none.err;
}

}  // namespace
