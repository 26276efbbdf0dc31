// SPDX-License-Identifier: MIT
// rckeys started in the notification area before the receiver is there, which then comes as a
// driver's setup brings it: the receiver simulator and the sample dump filter registered while
// rckeys runs. It says once what is missing, and then delivers keys without a restart. In a
// prefix of its own, where nothing else sees the registrations come and go.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_exit_status.h"
#include "input_window.h"
#include "menu_commands.h"
#include "rckeys_run.h"
#include "running_child.h"

namespace {

constexpr char kNoReceiver[] =
    "rckeys: No TV card receiver was found. Install the TV card's driver, or check that the card is in place. "
    "rckeys starts the remote control by itself as soon as the receiver appears.\n";
constexpr char kNoDumpFilter[] =
    "rckeys: The receiver is there, but the sample dump filter (QuorlinDump.dll) is not registered. Repair rckeys in "
    "Programs and Features, or run regsvr32 QuorlinDump.dll from its folder. rckeys starts the remote control by "
    "itself as soon as it is.\n";
constexpr char kStarted[] = "rckeys: the receiver is there; the remote control's keys are on\n";

constexpr char kDump[] = "QuorlinDump.dll";
constexpr char kSimulator[] = "QuorlinRcSim.dll";

bool Regsvr32(bool registering, const std::vector<std::string>& dlls) {
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  std::vector<std::string> arguments{"/s"};
  if (!registering) arguments.push_back("/u");
  for (const std::string& dll : dlls) arguments.push_back(TestFolderFile(dll));
  ChildResult run = RunningChild(Utf8(system) + "\\regsvr32.exe", arguments).Finish(kQuickRunLimitMs);
  return !run.timedOut && run.exitCode == 0;
}

struct ArrivalCase {
  const char* name;
  std::vector<std::string> before;  // registered when rckeys starts
  std::string said;                 // what it says is missing
};

class RckeysArrival : public testing::TestWithParam<ArrivalCase> {
 protected:
  void SetUp() override {
    // Whatever an earlier run left registered.
    Regsvr32(false, {kDump, kSimulator});
    ASSERT_NE(window_.Handle(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return window_.InForeground(); }, 5000)) << "the test window is not in the foreground";
  }
  void TearDown() override { Regsvr32(false, {kDump, kSimulator}); }

  InputWindow window_;
};

TEST_P(RckeysArrival, SaysOnceWhatIsMissingAndStartsByItselfWhenItComes) {
  const ArrivalCase& test = GetParam();
  if (!test.before.empty()) {
    ASSERT_TRUE(Regsvr32(true, test.before));
  }
  TempFile keymap("[keys]\n0x20=VK_UP\n", ".ini");
  TempFile script(Keys({0x20, 0x20}, 200), ".rcsim");
  RunningChild rckeys(kRckeys, {"--keymap", keymap.Path(), "--script", script.Path(), "--count", "2", "--timeout", "60"});
  ASSERT_TRUE(PumpUntil([&] { return rckeys.Err().find(test.said) != std::string::npos; }, 20000)) << rckeys.Err();
  EXPECT_FALSE(rckeys.HasExited());

  std::vector<std::string> rest;
  for (const char* dll : {kDump, kSimulator}) {
    bool there = false;
    for (const std::string& before : test.before) there = there || before == dll;
    if (!there) rest.push_back(dll);
  }
  ASSERT_TRUE(Regsvr32(true, rest));
  // Two keys, and the --count that ends it: the same process, never restarted.
  ChildResult run = rckeys.Finish(kRunLimitMs);
  ASSERT_FALSE(run.timedOut) << run.err;
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;
  EXPECT_EQ(run.err, test.said + kStarted);
  PumpUntil([&] { return window_.KeyUps() >= 2; }, 5000);
  EXPECT_EQ(window_.Messages(), (Lines{"WM_KEYDOWN 0x26", "WM_KEYUP 0x26", "WM_KEYDOWN 0x26", "WM_KEYUP 0x26"}));
}

INSTANTIATE_TEST_SUITE_P(
    Missing, RckeysArrival,
    testing::Values(ArrivalCase{"Nothing", {}, kNoReceiver}, ArrivalCase{"TheDumpFilter", {kSimulator}, kNoDumpFilter}),
    [](const testing::TestParamInfo<ArrivalCase>& test) { return std::string(test.param.name); });

// --- A receiver for the other architecture's programs -------------------------------------------

// The registrations a 32-bit driver's setup leaves, in the 32-bit programs' view of the registry:
// the receiver's entry in its device category, or the sample dump filter's class.
constexpr wchar_t kCategoryInstances[] = L"CLSID\\{96D17EC1-161C-4760-B5A2-3A2EB22D61A5}\\Instance";
constexpr wchar_t kDumpClass[] = L"{7416B7A4-CC48-4784-AA45-76F93BE740CE}";
constexpr wchar_t kSomeFilter[] = L"{0D4F7E25-8A4E-4C5B-9C43-2E1F0B7A6D11}";

bool WriteKey(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

void DeleteTree(const std::wstring& parent, const std::wstring& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, parent.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) {
    return;
  }
  RegDeleteTreeW(key, name.c_str());
  RegCloseKey(key);
}

void DeleteOtherViews() {
  DeleteTree(L"CLSID\\{96D17EC1-161C-4760-B5A2-3A2EB22D61A5}", L"Instance");
  DeleteTree(L"CLSID", kDumpClass);
}

struct OtherViewCase {
  const char* name;
  std::vector<std::string> registered;  // in this architecture's view
  std::wstring other;                   // the key written in the 32-bit view
  std::string said;
};

class RckeysOtherArchitecture : public testing::TestWithParam<OtherViewCase> {
 protected:
  void SetUp() override {
    if (sizeof(void*) == 4) GTEST_SKIP() << "a 32-bit prefix has no other view";
    Regsvr32(false, {kDump, kSimulator});
    DeleteOtherViews();
  }
  void TearDown() override {
    Regsvr32(false, {kDump, kSimulator});
    DeleteOtherViews();
  }
};

TEST_P(RckeysOtherArchitecture, SaysWhichRckeysToStart) {
  const OtherViewCase& test = GetParam();
  if (!test.registered.empty()) {
    ASSERT_TRUE(Regsvr32(true, test.registered));
  }
  ASSERT_TRUE(WriteKey(test.other));
  TempFile keymap("[keys]\n0x20=VK_UP\n", ".ini");
  RunningChild rckeys(kRckeys, {"--keymap", keymap.Path(), "--timeout", "60"});
  ASSERT_TRUE(PumpUntil([&] { return rckeys.Err().find(test.said) != std::string::npos; }, 20000)) << rckeys.Err();
  ChildResult exit = RunningChild(kRckeys, {"--exit"}).Finish(kQuickRunLimitMs);
  EXPECT_EQ(exit.exitCode, static_cast<DWORD>(kHostDone));
  ChildResult run = rckeys.Finish(kQuickRunLimitMs);
  EXPECT_EQ(run.err, test.said);
}

INSTANTIATE_TEST_SUITE_P(
    In32BitView, RckeysOtherArchitecture,
    testing::Values(
        OtherViewCase{"TheReceiver", {}, std::wstring(kCategoryInstances) + L"\\" + kSomeFilter,
                      "rckeys: The TV card's driver offers its receiver to 32-bit programs only, and this rckeys is "
                      "64-bit. Start the 32-bit rckeys instead, or install the card's 64-bit driver. rckeys starts the "
                      "remote control by itself as soon as it is.\n"},
        OtherViewCase{"TheDumpFilter", {kSimulator}, std::wstring(L"CLSID\\") + kDumpClass + L"\\InprocServer32",
                      "rckeys: The sample dump filter (QuorlinDump.dll) is registered for 32-bit programs only, and "
                      "this rckeys is 64-bit. Start the 32-bit rckeys instead, or repair this rckeys in Programs and "
                      "Features. rckeys starts the remote control by itself as soon as it is.\n"}),
    [](const testing::TestParamInfo<OtherViewCase>& test) { return std::string(test.param.name); });

}  // namespace
