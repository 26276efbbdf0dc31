// Hosts as real programs are: one that unloads the library while keys stream, stops it from the
// wrong thread, calls it again from inside its own calls, or shares the desktop with programs
// that send its hidden window anything. Each row is one such host, on the real graph with the
// registered filters; a row that hangs is named by the watchdog within its own limit.
#include <windows.h>
#include <vfwmsgs.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "expected_samples.h"
#include "key_host.h"
#include "library_window.h"
#include "process_usage.h"
#include "remote_control_dll.h"
#include "simulator_script.h"
#include "start_stop_round.h"
#include "unique_apartment.h"
#include "watchdog.h"

namespace {

constexpr DWORD kKeyMs = 5000;
// How long a stop or an unload may take, whatever the host's threads do.
constexpr ULONGLONG kPromptMs = 2000;
constexpr DWORD kOwnerAwayMs = 10000;
constexpr int kRounds = 500;
// Heap growth over the rounds that is not a leak: what is in flight when a sample is taken, and
// what Wine 10's heaps keep between rounds, which varies from run to run (up to 23 KiB over 200
// rounds of the same graph built without the library). A leak of 160 bytes or more in every
// round exceeds it.
constexpr int64_t kHeapNoiseBytes = 64 * 1024;

std::string Codes(int count) {
  std::string script;
  for (int i = 0; i < count; ++i) script += CodeLine(0x00FF4000u + (static_cast<uint32_t>(i % 64) << 8));
  return script;
}

BOOL CALLBACK CollectLibraryWindow(HWND window, LPARAM found) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char name[64];
  if (process == GetCurrentProcessId() && GetClassNameA(window, name, sizeof(name)) &&
      lstrcmpA(name, kLibraryWindowClass) == 0) {
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
  }
  return TRUE;
}

// Every window of the library's class in this process, whichever thread owns it.
std::vector<HWND> LibraryWindowsOfProcess() {
  std::vector<HWND> windows;
  EnumWindows(&CollectLibraryWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

// What reaches a window left behind: a broadcast, and messages sent to it by name of its class.
void KnockOnEveryWindow(UINT notifyMessage) {
  DWORD_PTR result = 0;
  SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, 0, 0, SMTO_ABORTIFHUNG, 2000, &result);
  for (HWND window : LibraryWindowsOfProcess()) {
    for (UINT message : {static_cast<UINT>(WM_NULL), static_cast<UINT>(WM_USER + 1), notifyMessage}) {
      SendMessageTimeoutA(window, message, 0, 40, SMTO_ABORTIFHUNG, 2000, &result);
    }
  }
}

void ExpectStarted(HRESULT result, const char* what) {
  EXPECT_TRUE(result == S_OK || result == S_FALSE) << what << ": 0x" << std::hex << result;
}

class HostileHost;
using RowBody = void (*)(HostileHost&);

struct Row {
  const char* name;
  unsigned watchdogSeconds;
  RowBody body;
};

class HostileHost : public testing::TestWithParam<Row> {
 public:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(com_.result());
    ASSERT_NE(host_.Handle(), nullptr);
    notifyMessage_ = DumpFilterMessage(host_.Handle());
    ASSERT_NE(notifyMessage_, 0u);
  }
  void TearDown() override { host_.OnKey(nullptr); }

  KeyHost& Host() { return host_; }
  UINT NotifyMessage() const { return notifyMessage_; }

  // Starts and waits for the first key.
  void StartAndTakeAKey(RemoteControlDll& library) {
    ASSERT_TRUE(library.Loaded());
    ExpectStarted(library.Init(host_.Handle(), 0), "start");
    ASSERT_TRUE(host_.PumpUntilKeys(host_.Received().size() + 1, kKeyMs)) << "no key";
  }

  // Keys arrive again after a start: the library works as before.
  void ExpectKeysFromAFreshStart() {
    RemoteControlDll library;
    host_.Clear();
    StartAndTakeAKey(library);
    EXPECT_EQ(library.UnInit(), S_OK);
  }

 private:
  win32::unique_apartment com_{COINIT_APARTMENTTHREADED};
  KeyHost host_;
  UINT notifyMessage_ = 0;
};

void UnloadWhileKeysStream(HostileHost& t) {
  SimulatorScript script(Codes(100));
  RemoteControlDll library;
  t.StartAndTakeAKey(library);
  ASSERT_TRUE(t.Host().PumpUntilKeys(2, kKeyMs));

  const ULONGLONG begin = GetTickCount64();
  library.UnloadWithoutStop();
  const ULONGLONG took = GetTickCount64() - begin;
  std::printf("  FreeLibrary while started: %llu ms\n", took);
  EXPECT_LT(took, kPromptMs);
  EXPECT_TRUE(LibraryWindowsOfProcess().empty()) << "the window went with the module";

  KnockOnEveryWindow(t.NotifyMessage());
  t.Host().PumpFor(200);
  t.ExpectKeysFromAFreshStart();
}

// UnInitRemoteControl on a thread of its own while the window's owner pumps, or not at all.
void StopFromAnotherThread(HostileHost& t, bool ownerPumps) {
  SimulatorScript script(Codes(100));
  RemoteControlDll library;
  t.StartAndTakeAKey(library);

  const win32::unique_handle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  HRESULT result = E_UNEXPECTED;
  ULONGLONG took = 0;
  std::thread stopper([&] {
    const win32::unique_apartment com(COINIT_APARTMENTTHREADED);
    const ULONGLONG begin = GetTickCount64();
    result = library.UnInit();
    took = GetTickCount64() - begin;
    SetEvent(done.get());
  });
  const ULONGLONG begin = GetTickCount64();
  if (ownerPumps) {
    while (WaitForSingleObject(done.get(), 0) != WAIT_OBJECT_0 && GetTickCount64() - begin < kOwnerAwayMs) {
      t.Host().PumpFor(5);
    }
  } else {
    WaitForSingleObject(done.get(), kOwnerAwayMs);
  }
  const bool stopped = WaitForSingleObject(done.get(), 0) == WAIT_OBJECT_0;
  if (!stopped) t.Host().PumpFor(1000);  // lets a stop that waits for this thread end
  stopper.join();
  std::printf("  UnInitRemoteControl from another thread, owner %s: %llu ms\n",
              ownerPumps ? "pumping" : "not pumping", took);
  ASSERT_TRUE(stopped) << "the stop waited for the window's owner";
  EXPECT_EQ(result, S_OK);
  EXPECT_LT(took, kPromptMs);

  // The window goes when its owner next takes a message, and nothing follows it.
  t.Host().PumpFor(300);
  EXPECT_TRUE(LibraryWindowsOfProcess().empty());
  t.Host().Mark();
  ASSERT_TRUE(t.Host().PumpUntilMarked(kKeyMs));
  const size_t keys = t.Host().Received().size();
  t.Host().PumpFor(300);
  EXPECT_EQ(t.Host().Received().size(), keys) << "keys after the stop";

  library.Unload();
  KnockOnEveryWindow(t.NotifyMessage());
  t.ExpectKeysFromAFreshStart();
}

void StopFromAnotherThreadWhileTheOwnerPumps(HostileHost& t) { StopFromAnotherThread(t, true); }
void StopFromAnotherThreadWhileTheOwnerIsAway(HostileHost& t) { StopFromAnotherThread(t, false); }

// A host that restarts remote control from its WM_REMOTE_KEY handler: legal, since no call of
// the library runs there.
void RestartFromTheKeyHandler(HostileHost& t) {
  SimulatorScript script(Codes(40));
  RemoteControlDll library;
  std::vector<HRESULT> stops;
  std::vector<HRESULT> starts;
  t.Host().OnKey([&](uint8_t) {
    if (starts.size() == 3) return;
    stops.push_back(library.UnInit());
    starts.push_back(library.Init(t.Host().Handle(), 0));
  });
  t.StartAndTakeAKey(library);
  ASSERT_TRUE(t.Host().PumpUntilKeys(6, 4 * kKeyMs)) << "keys stopped after a restart";
  t.Host().OnKey(nullptr);
  EXPECT_EQ(stops, (std::vector<HRESULT>(3, S_OK)));
  ASSERT_EQ(starts.size(), 3u);
  for (HRESULT start : starts) ExpectStarted(start, "restart from the key handler");
  EXPECT_EQ(library.UnInit(), S_OK);
  EXPECT_TRUE(LibraryWindowsOfProcess().empty());
}

// A host hook that runs inside the stop, on the host thread, as the hidden window is destroyed,
// and calls both exports from there.
struct CallsFromInsideTheStop {
  static LRESULT CALLBACK OnMessage(int code, WPARAM wParam, LPARAM lParam) {
    const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    char name[64];
    if (code == HC_ACTION && self != nullptr && sent->message == WM_DESTROY &&
        GetClassNameA(sent->hwnd, name, sizeof(name)) && lstrcmpA(name, kLibraryWindowClass) == 0) {
      self->nested.push_back(self->library->Init(self->host, 0));
      self->nested.push_back(self->library->UnInit());
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  static CallsFromInsideTheStop* self;
  RemoteControlDll* library = nullptr;
  HWND host = nullptr;
  std::vector<HRESULT> nested;
};

CallsFromInsideTheStop* CallsFromInsideTheStop::self = nullptr;

void CallFromAMessageDispatchedInsideTheStop(HostileHost& t) {
  SimulatorScript script(Codes(100));
  RemoteControlDll library;
  t.StartAndTakeAKey(library);

  CallsFromInsideTheStop calls;
  calls.library = &library;
  calls.host = t.Host().Handle();
  CallsFromInsideTheStop::self = &calls;
  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, &CallsFromInsideTheStop::OnMessage, nullptr,
                                 GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  const HRESULT stop = library.UnInit();
  UnhookWindowsHookEx(hook);
  CallsFromInsideTheStop::self = nullptr;

  EXPECT_EQ(stop, S_OK);
  EXPECT_EQ(calls.nested, (std::vector<HRESULT>{VFW_E_WRONG_STATE, VFW_E_WRONG_STATE}));
  EXPECT_TRUE(LibraryWindowsOfProcess().empty()) << "a refused start made a window";
  t.Host().Mark();
  ASSERT_TRUE(t.Host().PumpUntilMarked(kKeyMs));
  const size_t keys = t.Host().Received().size();
  t.Host().PumpFor(500);
  EXPECT_EQ(t.Host().Received().size(), keys) << "a refused start left a graph running";

  // The last successful start is the one that counts.
  t.Host().Clear();
  t.StartAndTakeAKey(library);
  EXPECT_EQ(library.UnInit(), S_OK);
}

std::string Hex(uintptr_t value) {
  char text[2 + 2 * sizeof(value) + 1];
  std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// Notifications that no dump filter sent, from this process and from another one, between two
// real keys.
void ForgedNotifications(HostileHost& t) {
  constexpr uint32_t kFirst = 0x00FF51AE;
  constexpr uint32_t kSecond = 0x00FF52AD;
  SimulatorScript script(CodeLine(kFirst) + WaitLine(3000) + CodeLine(kSecond));
  RemoteControlDll library;
  t.StartAndTakeAKey(library);
  const HWND window = LibraryWindow();
  ASSERT_NE(window, nullptr);

  SYSTEM_INFO system;
  GetSystemInfo(&system);
  void* freed = VirtualAlloc(nullptr, system.dwPageSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  ASSERT_NE(freed, nullptr);
  VirtualFree(freed, 0, MEM_RELEASE);
  void* guard = VirtualAlloc(nullptr, system.dwPageSize, MEM_COMMIT | MEM_RESERVE,
                             PAGE_READWRITE | PAGE_GUARD);
  ASSERT_NE(guard, nullptr);
  const std::vector<uintptr_t> forged = {0, 0x10, reinterpret_cast<uintptr_t>(freed),
                                         reinterpret_cast<uintptr_t>(guard)};

  for (uintptr_t wParam : forged) SendMessageA(window, t.NotifyMessage(), wParam, 40);
  std::vector<std::string> arguments = {std::to_string(GetCurrentProcessId()),
                                        std::to_string(t.NotifyMessage())};
  for (uintptr_t wParam : forged) arguments.push_back(Hex(wParam));
  // The other process sends while this thread pumps, as the window's owner does.
  ChildResult child;
  const win32::unique_handle sent(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  std::thread other([&] {
    child = RunChild("forge_notification.exe", arguments, 20000);
    SetEvent(sent.get());
  });
  while (WaitForSingleObject(sent.get(), 0) == WAIT_TIMEOUT) t.Host().PumpFor(5);
  other.join();
  EXPECT_FALSE(child.timedOut);
  EXPECT_EQ(child.exitCode, 0u) << child.out << child.err;

  MEMORY_BASIC_INFORMATION region = {};
  ASSERT_NE(VirtualQuery(guard, &region, sizeof(region)), 0u);
  EXPECT_NE(region.Protect & PAGE_GUARD, 0u) << "the guard page was touched";
  VirtualFree(guard, 0, MEM_RELEASE);

  ASSERT_TRUE(t.Host().PumpUntilKeys(2, 3000 + kKeyMs)) << "the next real key did not arrive";
  t.Host().PumpFor(300);
  EXPECT_EQ(t.Host().Keys(), (std::vector<uint8_t>{CodeKey(kFirst), CodeKey(kSecond)}));
  EXPECT_EQ(library.UnInit(), S_OK);
}

void StartStopRoundsWhileKeysStream(HostileHost& t) {
  SimulatorScript script(StreamingScript());
  RemoteControlDll library;
  // The first round loads what stays loaded: the filters, Wine's DirectShow, their classes.
  StartKeyStopRound(library, t.Host(), 0);
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  t.Host().PumpFor(200);
  const ProcessResources before = MeasureProcessResources();
  const uint64_t heapBefore = HeapBytesInUse();
  const uint64_t privateBefore = ProcessPrivateBytes();

  const ULONGLONG begin = GetTickCount64();
  for (int round = 1; round < kRounds && !testing::Test::HasFatalFailure(); ++round) {
    StartKeyStopRound(library, t.Host(), round);
  }
  const ULONGLONG took = GetTickCount64() - begin;
  t.Host().PumpFor(200);
  const ProcessResources after = MeasureProcessResources();
  const int64_t heapGrowth = static_cast<int64_t>(HeapBytesInUse() - heapBefore);
  const int64_t privateGrowth = static_cast<int64_t>(ProcessPrivateBytes() - privateBefore);
  const uint64_t heapBeforePlatform = HeapBytesInUse();
  const long platform = PlatformHandleGrowth(kRounds - 1);
  const int64_t platformHeap = static_cast<int64_t>(HeapBytesInUse() - heapBeforePlatform);
  std::printf("  %d rounds of start, one key, stop: %.0f ms each; %s; platform keeps %ld; "
              "heap %+lld B (platform %+lld B), private (%s) %+lld KiB\n",
              kRounds - 1, static_cast<double>(took) / (kRounds - 1), after.ToString().c_str(),
              platform, static_cast<long long>(heapGrowth), static_cast<long long>(platformHeap),
              ProcessPrivateBytesSource(), static_cast<long long>(privateGrowth / 1024));
  ExpectNoGrowth(before, after, platform);
  EXPECT_LE(heapGrowth, platformHeap + kHeapNoiseBytes);
}

TEST_P(HostileHost, Survives) {
  QuorlinWatchdogArm(GetParam().name, QuorlinWatchdogSeconds(GetParam().watchdogSeconds));
  const ULONGLONG begin = GetTickCount64();
  GetParam().body(*this);
  std::printf("  row %s: %llu ms\n", GetParam().name, GetTickCount64() - begin);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HostileHost,
    testing::Values(Row{"UnloadWhileKeysStream", 20, &UnloadWhileKeysStream},
                    Row{"StopFromAnotherThreadWhileTheOwnerPumps", 20,
                        &StopFromAnotherThreadWhileTheOwnerPumps},
                    Row{"StopFromAnotherThreadWhileTheOwnerIsAway", 30,
                        &StopFromAnotherThreadWhileTheOwnerIsAway},
                    Row{"RestartFromTheKeyHandler", 30, &RestartFromTheKeyHandler},
                    Row{"CallFromAMessageDispatchedInsideTheStop", 20,
                        &CallFromAMessageDispatchedInsideTheStop},
                    Row{"ForgedNotifications", 40, &ForgedNotifications},
                    Row{"StartStopRoundsWhileKeysStream", 150, &StartStopRoundsWhileKeysStream}),
    [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

}  // namespace
