// SPDX-License-Identifier: MIT
// The fault watch: a fault of QuorlinPCIRC.dll inside a window procedure, which Wine swallows, is
// counted, in the loaded image and after the image was unloaded; another library's fault and an
// exception raised for the library's own purposes are not; a child host ends at the fault. Its
// own main: the GoogleTest main's listener would fail these tests for the faults they make.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "library_faults.h"
#include "watchdog.h"

namespace {

using CreateFaultingWindowFunction = HWND (*)();
using SayToTheDebuggerFunction = void (*)();

std::wstring ProgramFolder() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

template <typename Function>
Function Export(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Sent from another thread and taken while this one pumps, as the dump filter's samples reach
// the library's window: Wine carries on after a fault in the procedure then.
void SendFromAnotherThread(HWND window, UINT message) {
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    SendMessageA(window, message, 0, 0);
    sent = true;
  });
  while (!sent) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG queued;
    while (PeekMessageA(&queued, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&queued);
  }
  sender.join();
}

struct FaultCase {
  const char* name;
  const wchar_t* library;  // beside the test, in a folder of its own
  bool unloadFirst;        // the window's procedure is then in an unloaded image
  long faults;
  const char* latest;  // what the description holds
};

class LibraryFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(LibraryFaults, CountsOnlyTheLibrarysFaults) {
  const HMODULE library = LoadLibraryW((ProgramFolder() + GetParam().library).c_str());
  ASSERT_NE(library, nullptr);
  const auto create = Export<CreateFaultingWindowFunction>(library, "CreateFaultingWindow");
  ASSERT_NE(create, nullptr);
  const HWND window = create();
  ASSERT_NE(window, nullptr);
  if (GetParam().unloadFirst) {
    ASSERT_TRUE(FreeLibrary(library));
  }

  const long before = QuorlinLibraryFaultsCount();
  SendFromAnotherThread(window, WM_USER);
  EXPECT_EQ(QuorlinLibraryFaultsCount() - before, GetParam().faults);
  EXPECT_NE(std::string(QuorlinLibraryFaultsLatest()).find(GetParam().latest), std::string::npos)
      << QuorlinLibraryFaultsLatest();
  // The window goes without calling its procedure again.
  SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcA));
  DestroyWindow(window);
  if (!GetParam().unloadFirst) FreeLibrary(library);
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, LibraryFaults,
    testing::Values(
        FaultCase{"InTheLoadedLibrary", L"fault-fixture\\QuorlinPCIRC.dll", false, 1,
                  "exception 0xC0000005 at QuorlinPCIRC.dll+0x"},
        FaultCase{"InTheUnloadedLibrary", L"fault-fixture\\QuorlinPCIRC.dll", true, 1, "(unloaded)"},
        FaultCase{"InAnotherLibrary", L"fault-fixture\\other_fault_fixture.dll", false, 0, ""}),
    [](const testing::TestParamInfo<FaultCase>& test) { return std::string(test.param.name); });

TEST(LibraryFaultsOwnExceptions, AreNotCounted) {
  const HMODULE library = LoadLibraryW((ProgramFolder() + L"fault-fixture\\QuorlinPCIRC.dll").c_str());
  ASSERT_NE(library, nullptr);
  const auto say = Export<SayToTheDebuggerFunction>(library, "SayToTheDebugger");
  ASSERT_NE(say, nullptr);
  const long before = QuorlinLibraryFaultsCount();
  say();
  EXPECT_EQ(QuorlinLibraryFaultsCount(), before);
  FreeLibrary(library);
}

// A child host that links the exit form of the watch: it faults as above, and ends at once with
// the watch's exit status.
constexpr char kChildArgument[] = "--fault-as-a-child";

int FaultAsAChild() {
  QuorlinLibraryFaultsWatch(kQuorlinLibraryFaultExit);
  const HMODULE library = LoadLibraryW((ProgramFolder() + L"fault-fixture\\QuorlinPCIRC.dll").c_str());
  if (library == nullptr) return 3;
  const auto create = Export<CreateFaultingWindowFunction>(library, "CreateFaultingWindow");
  const HWND window = create != nullptr ? create() : nullptr;
  if (window == nullptr) return 4;
  SendFromAnotherThread(window, WM_USER);
  return 0;  // the fault went unseen
}

TEST(LibraryFaultsInAChild, EndTheChildWithTheWatchsStatus) {
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  std::wstring command = L"\"" + self + L"\" --fault-as-a-child";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION child = {};
  ASSERT_TRUE(CreateProcessW(self.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &child));
  CloseHandle(child.hThread);
  EXPECT_EQ(WaitForSingleObject(child.hProcess, 20000), WAIT_OBJECT_0);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hProcess);
  EXPECT_EQ(status, 125u);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == kChildArgument) {
    QuorlinWatchdogArm("library_faults_test child", 20);
    return FaultAsAChild();
  }
  testing::InitGoogleTest(&argc, argv);
  QuorlinWatchdogArm("library_faults_test", QuorlinWatchdogSeconds(30));
  if (!QuorlinLibraryFaultsWatch(kQuorlinLibraryFaultCount)) {
    std::fprintf(stderr, "the loader's notifications are missing\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
