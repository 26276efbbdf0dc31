// SPDX-License-Identifier: MIT
// Hosts as real programs are: one that unloads the library while keys stream, stops it from the
// wrong thread, calls it again from inside its own calls, or shares the desktop with programs
// that send its hidden window anything. Each row is one such host, on the real graph with the
// registered filters; a row that hangs is named by the watchdog within its own limit.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <vfwmsgs.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "capture_graph_host.h"
#include "child_process.h"
#include "expected_samples.h"
#include "fixed_interface.h"
#include "key_host.h"
#include "library_window.h"
#include "process_usage.h"
#include "receiver_tap.h"
#include "remote_control_dll.h"
#include "simulator_script.h"
#include "start_stop_round.h"
#include "test_waits.h"
#include "unique_any.h"
#include "unique_apartment.h"
#include "watchdog.h"

namespace {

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

// The owner of the library's window is inside the re-arm pause: a notification has reached the
// window procedure (a hook on the owner's thread sees it go in) and the receiver's first write
// has been made; the pause then lasts at least 100 ms.
class PauseWatch {
 public:
  explicit PauseWatch(UINT notifyMessage) {
    self_ = this;
    notifyMessage_ = notifyMessage;
    hook_ = SetWindowsHookExA(WH_CALLWNDPROC, &PauseWatch::OnMessage, nullptr, GetCurrentThreadId());
  }
  ~PauseWatch() {
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
    self_ = nullptr;
  }
  PauseWatch(const PauseWatch&) = delete;
  PauseWatch& operator=(const PauseWatch&) = delete;

  bool Hooked() const { return hook_ != nullptr; }
  // On another thread: waits until the owner has entered a notification and is in its pause.
  bool AwaitPause(DWORD timeoutMs) {
    if (WaitForSingleObject(entered_.get(), timeoutMs) != WAIT_OBJECT_0) return false;
    // The two property requests before the pause take a few milliseconds; the pause 100.
    Sleep(30);
    return true;
  }

 private:
  static LRESULT CALLBACK OnMessage(int code, WPARAM wParam, LPARAM lParam) {
    const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    char name[64];
    if (code == HC_ACTION && self_ != nullptr && sent->message == self_->notifyMessage_ &&
        sent->lParam == 40 && GetClassNameA(sent->hwnd, name, sizeof(name)) &&
        lstrcmpA(name, kLibraryWindowClass) == 0) {
      SetEvent(self_->entered_.get());
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  static PauseWatch* self_;
  UINT notifyMessage_ = 0;
  HHOOK hook_ = nullptr;
  win32::unique_handle entered_{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
};

PauseWatch* PauseWatch::self_ = nullptr;

// Runs `action` on a thread of its own once the owner (this thread, pumping) is in the pause;
// false when the owner never got there.
template <typename Action>
bool OnAnotherThreadInThePause(HostileHost& t, Action action) {
  PauseWatch watch(t.NotifyMessage());
  if (!watch.Hooked()) return false;
  std::atomic<bool> done{false};
  bool paused = false;
  std::thread other([&] {
    const win32::unique_apartment com(COINIT_APARTMENTTHREADED);
    paused = watch.AwaitPause(kKeyMs);
    if (paused) action();
    done = true;
  });
  const ULONGLONG begin = GetTickCount64();
  while (!done && GetTickCount64() - begin < kOwnerAwayMs) t.Host().PumpFor(5);
  other.join();
  return paused;
}

struct ImageRange {
  uintptr_t base = 0;
  uintptr_t size = 0;
  bool Holds(const void* address) const {
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    return at >= base && at - base < size;
  }
};

ImageRange RangeOf(HMODULE module) {
  MODULEINFO info = {};
  GetModuleInformation(GetCurrentProcess(), module, &info, sizeof(info));
  return {reinterpret_cast<uintptr_t>(info.lpBaseOfDll), info.SizeOfImage};
}

// No class of the library's name, of the unloaded image, can reach a procedure in it.
void ExpectNoClassReachingTheImage(const ImageRange& image) {
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  if (GetClassInfoExA(reinterpret_cast<HINSTANCE>(image.base), kLibraryWindowClass, &windowClass)) {
    EXPECT_FALSE(image.Holds(reinterpret_cast<const void*>(windowClass.lpfnWndProc)))
        << "the class's procedure is in the unloaded image";
  }
}

// Loads the library again, at the base it had or, with that range taken, at another one; starts
// it and takes a key.
void ExpectAReloadWorks(HostileHost& t, const ImageRange& before, bool atAnotherBase) {
  void* taken = nullptr;
  if (atAnotherBase) {
    taken = VirtualAlloc(reinterpret_cast<void*>(before.base), before.size, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(taken, nullptr) << "the old range is not free";
  }
  {
    RemoteControlDll library;
    ASSERT_TRUE(library.Loaded());
    const uintptr_t base = reinterpret_cast<uintptr_t>(library.Module());
    if (atAnotherBase) {
      EXPECT_NE(base, before.base);
    } else {
      EXPECT_EQ(base, before.base);
    }
    t.Host().Clear();
    t.StartAndTakeAKey(library);
    EXPECT_EQ(library.UnInit(), S_OK);
  }
  if (taken != nullptr) VirtualFree(taken, 0, MEM_RELEASE);
}

// FreeLibrary on another thread while the window's owner is in the re-arm pause, with or
// without UnInitRemoteControl on that thread first.
void UnloadFromAnotherThreadInThePause(HostileHost& t, bool stopFirst) {
  SimulatorScript script(Codes(100));
  ImageRange image;
  ULONGLONG took = 0;
  {
    RemoteControlDll library;
    t.StartAndTakeAKey(library);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    image = RangeOf(library.Module());
    ASSERT_TRUE(OnAnotherThreadInThePause(t, [&] {
      const ULONGLONG begin = GetTickCount64();
      if (stopFirst) library.UnInit();
      library.UnloadWithoutStop();
      took = GetTickCount64() - begin;
    })) << "the owner never reached a pause";
  }
  std::printf("  %sFreeLibrary from another thread in the pause: %llu ms\n",
              stopFirst ? "UnInitRemoteControl and " : "", took);
  EXPECT_LT(took, kPromptMs);

  // The owner's next messages are handled, and nothing of the library is left for them.
  t.Host().PumpFor(300);
  KnockOnEveryWindow(t.NotifyMessage());
  t.Host().PumpFor(200);
  EXPECT_TRUE(LibraryWindowsOfProcess().empty()) << "a window outlived the module";
  ExpectNoClassReachingTheImage(image);

  ExpectAReloadWorks(t, image, false);
  ExpectAReloadWorks(t, image, true);
}

void UnloadFromAnotherThreadInThePause(HostileHost& t) { UnloadFromAnotherThreadInThePause(t, false); }
void StopAndUnloadFromAnotherThreadInThePause(HostileHost& t) { UnloadFromAnotherThreadInThePause(t, true); }

// Posted to the host window by the stopping thread once UnInitRemoteControl has returned: a key
// that follows it in the queue was posted after the stop.
constexpr WPARAM kStoppedMark = 0x5709;

void StopFromAnotherThreadInThePause(HostileHost& t) {
  SimulatorScript script(Codes(100));
  // The receiver the library drives, read after the stop.
  ReceiverTap tap;
  ASSERT_HRESULT_SUCCEEDED(tap.Result());
  RemoteControlDll library;
  t.StartAndTakeAKey(library);
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  HRESULT result = E_UNEXPECTED;
  const HWND host = t.Host().Handle();
  ASSERT_TRUE(OnAnotherThreadInThePause(t, [&] {
    result = library.UnInit();
    PostMessageA(host, WM_REMOTE_KEY, kStoppedMark, 0);
  })) << "the owner never reached a pause";
  EXPECT_EQ(result, S_OK);
  t.Host().PumpFor(kQuietMs);

  const auto& received = t.Host().Received();
  size_t mark = received.size();
  for (size_t i = 0; i < received.size(); ++i) {
    if (received[i].wParam == kStoppedMark) mark = i;
  }
  ASSERT_LT(mark, received.size()) << "the stop's mark never arrived";
  EXPECT_EQ(received.size() - mark - 1, 0u) << "keys posted after UnInitRemoteControl returned";
  EXPECT_TRUE(LibraryWindowsOfProcess().empty());

  // The re-arm that the stop came into completed: the receiver is left armed for the next start,
  // the control register's arm bit set again and the status register's set.
  ASSERT_NE(tap.Registers(), nullptr);
  DWORD control = 0;
  DWORD status = 0;
  ASSERT_HRESULT_SUCCEEDED(ReadReceiverRegister(tap.Registers(), fixed::kControlRegister, fixed::kControlSelector, &control));
  ASSERT_HRESULT_SUCCEEDED(ReadReceiverRegister(tap.Registers(), fixed::kStatusRegister, fixed::kStatusSelector, &status));
  EXPECT_NE(control & fixed::kControlArmBit, 0u) << std::hex << "register 0xE0: " << control;
  EXPECT_NE(status & fixed::kStatusArmBit, 0u) << std::hex << "register 0x2C: " << status;
}

unsigned long CountOfThisProcess(DWORD what) {
  const win32::unique_hfile snapshot(CreateToolhelp32Snapshot(what, GetCurrentProcessId()));
  if (!snapshot) return 0;
  unsigned long count = 0;
  if (what == TH32CS_SNAPTHREAD) {
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot.get(), &entry); more; more = Thread32Next(snapshot.get(), &entry)) {
      if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    }
  } else {
    MODULEENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Module32FirstW(snapshot.get(), &entry); more; more = Module32NextW(snapshot.get(), &entry)) {
      ++count;
    }
  }
  return count;
}

unsigned long Threads() { return CountOfThisProcess(TH32CS_SNAPTHREAD); }
unsigned long Modules() { return CountOfThisProcess(TH32CS_SNAPMODULE); }

// Pumps until the process has no more threads than `threads` (the graph's and the release
// threads end after an unload); the count at the end.
unsigned long PumpUntilThreadsAtMost(HostileHost& t, unsigned long threads, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  unsigned long now = Threads();
  while (now > threads && GetTickCount64() < end) {
    t.Host().PumpFor(20);
    now = Threads();
  }
  return now;
}

constexpr int kUnloads = 20;

void UnloadWhileStreamingRepeatedly(HostileHost& t) {
  SimulatorScript script(StreamingScript());
  // The first round, with a stop, loads what stays loaded: the filters, Wine's DirectShow.
  {
    RemoteControlDll library;
    StartKeyStopRound(library, t.Host(), 0);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
  }
  t.Host().PumpFor(200);
  const unsigned long threadsBefore = PumpUntilThreadsAtMost(t, 1, 2000);
  const unsigned long modulesBefore = Modules();
  const ProcessResources before = MeasureProcessResources();
  const uint64_t heapBefore = HeapBytesInUse();

  const ULONGLONG begin = GetTickCount64();
  unsigned long threadsAfterRound = 0;
  for (int round = 0; round < kUnloads && !testing::Test::HasFatalFailure(); ++round) {
    {
      RemoteControlDll library;
      t.Host().Clear();
      t.StartAndTakeAKey(library);
      library.UnloadWithoutStop();
    }
    threadsAfterRound = PumpUntilThreadsAtMost(t, threadsBefore, 5000);
    EXPECT_LE(threadsAfterRound, threadsBefore) << "round " << round << ": threads left behind";
  }
  const ULONGLONG took = GetTickCount64() - begin;
  t.Host().PumpFor(200);
  const unsigned long threadsAfter = PumpUntilThreadsAtMost(t, threadsBefore, 2000);
  const unsigned long modulesAfter = Modules();
  const ProcessResources after = MeasureProcessResources();
  const int64_t heapGrowth = static_cast<int64_t>(HeapBytesInUse() - heapBefore);
  const uint64_t heapBeforePlatform = HeapBytesInUse();
  const long platform = PlatformHandleGrowth(kUnloads);
  const int64_t platformHeap = static_cast<int64_t>(HeapBytesInUse() - heapBeforePlatform);
  std::printf("  %d rounds of start, one key, FreeLibrary: %.0f ms each; threads %lu -> %lu, "
              "modules %lu -> %lu; %s -> %s; platform keeps %ld; heap %+lld B (platform %+lld B)\n",
              kUnloads, static_cast<double>(took) / kUnloads, threadsBefore, threadsAfter, modulesBefore,
              modulesAfter, before.ToString().c_str(), after.ToString().c_str(), platform,
              static_cast<long long>(heapGrowth), static_cast<long long>(platformHeap));
  EXPECT_EQ(threadsAfter, threadsBefore) << "threads";
  EXPECT_EQ(modulesAfter, modulesBefore) << "modules";
  ExpectNoGrowth(before, after, platform);
  EXPECT_LE(heapGrowth, platformHeap + kHeapNoiseBytes);
}

// A second start from another thread while the first window is being destroyed by its owner:
// the owner's forgetting its window must not undo the store of the new one.
constexpr int kHandovers = 50;

void SecondStartFromAnotherThreadWhileTheFirstWindowGoes(HostileHost& t) {
  SimulatorScript script(Codes(400));
  RemoteControlDll library;
  int delivered = 0;
  for (int round = 0; round < kHandovers && !testing::Test::HasFatalFailure(); ++round) {
    t.Host().Clear();
    t.StartAndTakeAKey(library);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    std::atomic<bool> done{false};
    HRESULT stop = E_UNEXPECTED;
    HRESULT start = E_UNEXPECTED;
    bool keys = false;
    std::thread other([&] {
      const win32::unique_apartment com(COINIT_APARTMENTTHREADED);
      KeyHost second;
      stop = library.UnInit();
      start = library.Init(second.Handle(), 0);
      if (start == S_OK || start == S_FALSE) keys = second.PumpUntilKeys(1, kKeyMs);
      library.UnInit();
      done = true;
    });
    const ULONGLONG begin = GetTickCount64();
    while (!done && GetTickCount64() - begin < kOwnerAwayMs) t.Host().PumpFor(1);
    other.join();
    EXPECT_EQ(stop, S_OK) << "round " << round;
    ExpectStarted(start, "the second start");
    EXPECT_TRUE(keys) << "round " << round << ": a start that succeeded delivers no key";
    delivered += keys ? 1 : 0;
    t.Host().PumpFor(20);
  }
  std::printf("  %d second starts from another thread, %d delivered keys\n", kHandovers, delivered);
  EXPECT_TRUE(LibraryWindowsOfProcess().empty());
}

// A plugin of the host's that calls an export from its DllMain, in a process of its own: each
// call returns at once, and the process ends within a few seconds.
struct PluginCall {
  const char* call;       // the plugin's QUORLIN_PLUGIN_CALL
  const char* departure;  // "unload" or "exit"
  const char* expected;   // the plugin's line
};

void PluginCallsFromDllMain(HostileHost&) {
  const PluginCall calls[] = {
      {"attach-init", "unload", "plugin: InitRemoteControl 0x8007046B"},
      {"attach-uninit", "unload", "plugin: UnInitRemoteControl 0x00000000"},
      {"detach-init", "unload", "plugin: InitRemoteControl 0x8007046B"},
      {"detach-uninit", "unload", "plugin: UnInitRemoteControl 0x00000000"},
      {"detach-init", "exit", "plugin: InitRemoteControl 0x8007046B"},
      {"detach-uninit", "exit", "plugin: UnInitRemoteControl 0x00000000"},
  };
  for (const PluginCall& call : calls) {
    SCOPED_TRACE(std::string(call.call) + " " + call.departure);
    const ChildResult child = RunChild("dllmain_host.exe", {call.call, call.departure}, 20000);
    std::printf("  plugin %s, %s: %llu ms\n", call.call, call.departure, child.milliseconds);
    EXPECT_TRUE(child.started);
    EXPECT_FALSE(child.timedOut);
    EXPECT_EQ(child.exitCode, 0u) << child.out << child.err;
    EXPECT_NE(child.out.find(call.expected), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("host: exiting"), std::string::npos) << child.out;
    EXPECT_LT(child.milliseconds, 10000u);
  }
}

// Whether the library's image is still mapped at `image`.
bool ImageMapped(const ImageRange& image) {
  MEMORY_BASIC_INFORMATION region = {};
  return VirtualQuery(reinterpret_cast<const void*>(image.base), &region, sizeof(region)) == sizeof(region) &&
         region.State == MEM_COMMIT && region.Type == MEM_IMAGE;
}

// Sees the library's window enter a loop of DefWindowProcA's (a move, a size, a menu): the
// messages that the loop sends it first, on this thread.
class ModalLoopWatch {
 public:
  ModalLoopWatch() {
    self_ = this;
    hook_ = SetWindowsHookExA(WH_CALLWNDPROC, &ModalLoopWatch::OnMessage, nullptr, GetCurrentThreadId());
  }
  ~ModalLoopWatch() {
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
    self_ = nullptr;
  }
  ModalLoopWatch(const ModalLoopWatch&) = delete;
  ModalLoopWatch& operator=(const ModalLoopWatch&) = delete;

  bool Hooked() const { return hook_ != nullptr; }
  bool Entered() const { return entered_; }

 private:
  static LRESULT CALLBACK OnMessage(int code, WPARAM wParam, LPARAM lParam) {
    const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    char name[64];
    if (code == HC_ACTION && self_ != nullptr &&
        (sent->message == WM_ENTERSIZEMOVE || sent->message == WM_ENTERMENULOOP) &&
        GetClassNameA(sent->hwnd, name, sizeof(name)) && lstrcmpA(name, kLibraryWindowClass) == 0) {
      self_->entered_ = true;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  static inline ModalLoopWatch* self_ = nullptr;
  HHOOK hook_ = nullptr;
  bool entered_ = false;
};

// Another process makes the hidden window's owner (this thread) run one of DefWindowProcA's
// loops for it; a key that the loop dispatches to the host's handler stops and unloads the
// library there, or only unloads it. The loop then returns through no code of the library's, and
// the host pumps on.
struct ForeignLoop {
  const char* name;
  WPARAM command;
  bool stopFirst;
};

void ForeignModalLoops(HostileHost& t) {
  const ForeignLoop loops[] = {
      {"move, stop and unload", SC_MOVE | HTCAPTION, true},
      {"move, unload", SC_MOVE | HTCAPTION, false},
      {"size, stop and unload", SC_SIZE | WMSZ_BOTTOMRIGHT, true},
      {"size, unload", SC_SIZE | WMSZ_BOTTOMRIGHT, false},
      {"system menu, stop and unload", SC_KEYMENU, true},
      {"system menu, unload", SC_KEYMENU, false},
  };
  int round = 0;
  for (const ForeignLoop& loop : loops) {
    SCOPED_TRACE(loop.name);
    const ULONGLONG roundBegin = GetTickCount64();
    SimulatorScript script(Codes(200));
    const std::string events = "QuorlinRcTest.ModalLoop." + std::to_string(GetCurrentProcessId()) + "." +
                               std::to_string(round++);
    const win32::unique_handle left(CreateEventA(nullptr, TRUE, FALSE, (events + ".left").c_str()));
    const win32::unique_handle done(CreateEventA(nullptr, TRUE, FALSE, (events + ".done").c_str()));
    ImageRange image;
    ULONGLONG unloadTook = 0;
    bool unloadedInLoop = false;
    {
      RemoteControlDll library;
      t.Host().Clear();
      t.StartAndTakeAKey(library);
      ASSERT_FALSE(testing::Test::HasFatalFailure());
      image = RangeOf(library.Module());
      const ModalLoopWatch modal;
      ASSERT_TRUE(modal.Hooked());
      t.Host().OnKey([&](uint8_t) {
        if (!modal.Entered() || unloadedInLoop) return;
        const ULONGLONG begin = GetTickCount64();
        if (loop.stopFirst) library.UnInit();
        library.UnloadWithoutStop();
        unloadTook = GetTickCount64() - begin;
        unloadedInLoop = true;
        SetEvent(left.get());
      });
      char command[32];
      std::snprintf(command, sizeof(command), "0x%llx", static_cast<unsigned long long>(loop.command));
      ChildResult child;
      const win32::unique_handle childDone(CreateEventA(nullptr, TRUE, FALSE, nullptr));
      std::thread other([&] {
        child = RunChild("forge_notification.exe",
                         {"modal", std::to_string(GetCurrentProcessId()), Hex(reinterpret_cast<uintptr_t>(t.Host().Handle())),
                          command, events},
                         30000);
        SetEvent(childDone.get());
      });
      // Back here, the loop has returned: the message that started it is dispatched.
      const ULONGLONG begin = GetTickCount64();
      while (WaitForSingleObject(childDone.get(), 0) == WAIT_TIMEOUT && GetTickCount64() - begin < 25000) {
        t.Host().PumpFor(5);
        if (unloadedInLoop) SetEvent(done.get());
      }
      SetEvent(left.get());
      SetEvent(done.get());
      other.join();
      t.Host().OnKey(nullptr);
      t.Host().PumpFor(200);
      EXPECT_FALSE(child.timedOut);
      EXPECT_EQ(child.exitCode, 0u) << child.out << child.err;
    }
    std::printf("  %s: FreeLibrary inside the loop %llu ms, round %llu ms\n", loop.name, unloadTook,
                GetTickCount64() - roundBegin);
    EXPECT_TRUE(unloadedInLoop) << "the loop never dispatched a key to the host";
    EXPECT_LT(unloadTook, kPromptMs);
    EXPECT_FALSE(ImageMapped(image)) << "the unload left the image mapped";
    EXPECT_TRUE(LibraryWindowsOfProcess().empty());
    ExpectNoClassReachingTheImage(image);
    t.ExpectKeysFromAFreshStart();
  }
}

// Another process broadcasts the library's stop message and posts it to the hidden window with
// guessed parameters: no window goes, and keys go on.
void ForgedStops(HostileHost& t) {
  SimulatorScript script(Codes(100));
  RemoteControlDll library;
  t.StartAndTakeAKey(library);
  const HWND window = LibraryWindow();
  ASSERT_NE(window, nullptr);

  ChildResult child;
  const win32::unique_handle sent(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  std::thread other([&] {
    child = RunChild("forge_notification.exe", {"stop", std::to_string(GetCurrentProcessId())}, 20000);
    SetEvent(sent.get());
  });
  while (WaitForSingleObject(sent.get(), 0) == WAIT_TIMEOUT) t.Host().PumpFor(5);
  other.join();
  EXPECT_FALSE(child.timedOut);
  EXPECT_EQ(child.exitCode, 0u) << child.out << child.err;

  // Every forged stop is queued for this thread by now.
  t.Host().Mark();
  ASSERT_TRUE(t.Host().PumpUntilMarked(kKeyMs));
  EXPECT_TRUE(IsWindow(window)) << "a forged stop destroyed the window";
  const size_t keys = t.Host().Received().size();
  EXPECT_TRUE(t.Host().PumpUntilKeys(keys + 2, 2 * kKeyMs)) << "keys stopped after the forged stops";
  EXPECT_EQ(library.UnInit(), S_OK);
  EXPECT_TRUE(LibraryWindowsOfProcess().empty());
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
                    Row{"StartStopRoundsWhileKeysStream", 150, &StartStopRoundsWhileKeysStream},
                    Row{"UnloadFromAnotherThreadInThePause", 40, &UnloadFromAnotherThreadInThePause},
                    Row{"StopAndUnloadFromAnotherThreadInThePause", 40,
                        &StopAndUnloadFromAnotherThreadInThePause},
                    Row{"StopFromAnotherThreadInThePause", 20, &StopFromAnotherThreadInThePause},
                    Row{"UnloadWhileStreamingRepeatedly", 120, &UnloadWhileStreamingRepeatedly},
                    Row{"SecondStartFromAnotherThreadWhileTheFirstWindowGoes", 120,
                        &SecondStartFromAnotherThreadWhileTheFirstWindowGoes},
                    Row{"PluginCallsFromDllMain", 90, &PluginCallsFromDllMain},
                    Row{"ForeignModalLoops", 150, &ForeignModalLoops},
                    Row{"ForgedStops", 30, &ForgedStops}),
    [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

}  // namespace
