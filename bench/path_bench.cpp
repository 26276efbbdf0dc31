// SPDX-License-Identifier: MIT
// The library on the whole notification path under Wine, with the project's receiver simulator
// and dump filter registered: its own time per key, its start and stop, its idle cost, its size
// and the memory it takes.
//
//   path_bench [--rows=FILE] [--times=FILE] [--keys=N] [--rounds=N] [--idle-seconds=N]
//
// Run in the e2e prefix with the filters registered (scripts/run-in-e2e-prefix). Rows go to
// FILE (bench_rows.h), or to stdout; --times writes each key's times on the notification path, one
// tab-separated line a key. The exit status is 1 when a measurement could not be made.
//
// Time per key. The delivery is the moment the dump filter's message enters the library's window
// procedure on the host thread, the receipt the moment WM_REMOTE_KEY enters the host window's
// procedure, both on the performance counter, taken by subclassing the two windows (WindowTimer).
// The library's part is their distance less the 100 ms re-arm pause. Codes come far enough apart
// that no notification is waiting when a key is posted; one that were would be handled first and
// put its pause into the previous key's time.
//
// The control runs the same measurement without the library: a window of this program on the
// host thread takes the same message, sent from another thread as the dump filter sends it, pauses
// 100 ms on the same terms (at least 100 ms by the performance counter) and posts WM_REMOTE_KEY.
// Its figures are what Wine's messages and timers cost on this machine.
//
// Every goal holds for the library's figure less its control's from the same run, so that a loaded
// machine, which slows both, fails none: the library's p99 less the control's, measured in turns of
// a block of keys each, and the process's processor time with the graph running less its time with
// the library stopped. The idle time is taken while the host thread sleeps until a message comes
// (idle_pump.h), so that the pump costs nothing of its own.
#include <windows.h>

#include <QuorlinPCIRC.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench_rows.h"
#include "percentile.h"
#include "command_line.h"
#include "idle_pump.h"
#include "key_host.h"
#include "test_waits.h"
#include "library_window.h"
#include "notification_watch.h"
#include "process_usage.h"
#include "remote_control_dll.h"
#include "simulator_script.h"
#include "unique_apartment.h"
#include "watchdog.h"
#include "window_timer.h"

namespace {

constexpr double kOverheadGoalMs = 1;
constexpr double kIdleCpuGoalMs = 10;
constexpr LPARAM kBufferBytes = 40;
// After each code the simulator waits this long before the next: the re-arm and the key's post,
// with room to spare.
constexpr unsigned kCodeSpacingMs = 150;
constexpr unsigned kLeadInMs = 300;
constexpr DWORD kStartMs = 5000;
constexpr DWORD kSettleMs = 200;
// The library's keys and the control's are measured in turns of this many blocks each, so that a
// spell of load on the machine falls on both alike, after a block of each that is not counted:
// the first keys in the process are slower for both, as Wine's and the program's pages come in.
constexpr unsigned kPathBlocks = 10;
constexpr unsigned kWarmUpKeys = 20;
// Nothing is sent for an hour: the graph runs, and no key comes.
const char kQuietScript[] = "wait 3600000\n";
const char kControlClassName[] = "QuorlinBenchControl";

struct Options {
  std::string rows;
  std::string times;  // each key's times, when set
  unsigned keys = 220;
  unsigned rounds = 50;
  unsigned idleSeconds = 10;
};

constexpr uint32_t kMaxCount = 100000;

bool ParseCount(const char* text, unsigned* value) {
  const std::optional<uint32_t> parsed = ParsePositiveDecimal(text);
  if (!parsed || *parsed > kMaxCount) return false;
  *value = *parsed;
  return true;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const char* value = equals == std::string::npos ? "" : argv[i] + equals + 1;
    bool ok = equals != std::string::npos;
    if (ok && name == "--rows") {
      options->rows = value;
    } else if (ok && name == "--times") {
      options->times = value;
    } else if (ok && name == "--keys") {
      ok = ParseCount(value, &options->keys);
    } else if (ok && name == "--rounds") {
      ok = ParseCount(value, &options->rounds);
    } else if (ok && name == "--idle-seconds") {
      ok = ParseCount(value, &options->idleSeconds);
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr,
                   "path_bench: bad argument %s\n"
                   "usage: path_bench [--rows=FILE] [--times=FILE] [--keys=N] [--rounds=N] [--idle-seconds=N]\n",
                   argv[i]);
      return false;
    }
  }
  return true;
}

void AddPercentiles(BenchRows& rows, const std::string& section, const std::string& measure,
                    const std::vector<double>& values) {
  rows.Add(section, measure + " p50", Percentile(values, 0.50), "ms");
  rows.Add(section, measure + " p99", Percentile(values, 0.99), "ms");
}

std::string Below(double goal) { return "< " + std::to_string(static_cast<int>(goal)); }

double ElapsedMs(LONGLONG from, LONGLONG to) { return NotificationWatch::Milliseconds(to - from); }

bool Started(HRESULT result) { return result == S_OK || result == S_FALSE; }

bool Fail(const char* what, HRESULT result = S_OK) {
  std::fprintf(stderr, "path_bench: %s (0x%08lX)\n", what, static_cast<unsigned long>(result));
  return false;
}

// 0x00FF....: address 0x00, its complement, the key, its complement; keys run through 0 to 255.
uint32_t BenchCode(unsigned index) {
  const uint32_t key = index & 0xFF;
  return 0x00FF0000u | key << 8 | (~key & 0xFF);
}
uint8_t BenchKey(unsigned index) { return static_cast<uint8_t>(index & 0xFF); }

struct PathTimes {
  std::vector<double> total;           // delivery to receipt, less the pause
  std::vector<double> inProcedure;     // delivery to the procedure's return, less the pause
  std::vector<double> afterProcedure;  // the procedure's return to receipt
};

// One key per notification, in order, each received after its procedure returned.
bool CollectPathTimes(const WindowTimer& timer, unsigned count, PathTimes* times) {
  const auto& notifications = timer.Notifications();
  const auto& keys = timer.Keys();
  if (notifications.size() != count || keys.size() != count) {
    std::fprintf(stderr, "path_bench: %u codes sent, %zu notifications, %zu keys received\n", count,
                 notifications.size(), keys.size());
    return false;
  }
  for (unsigned i = 0; i < count; ++i) {
    const TimedNotification& notification = notifications[i];
    if (keys[i].key != BenchKey(i) || notification.returned == 0 ||
        keys[i].received < notification.returned) {
      std::fprintf(stderr, "path_bench: key %u out of step with its notification\n", i);
      return false;
    }
    times->total.push_back(ElapsedMs(notification.entered, keys[i].received) - kReArmPauseMs);
    times->inProcedure.push_back(ElapsedMs(notification.entered, notification.returned) - kReArmPauseMs);
    times->afterProcedure.push_back(ElapsedMs(notification.returned, keys[i].received));
  }
  return true;
}

bool LibraryPath(unsigned keys, RemoteControlDll& library, KeyHost& host, UINT notifyMessage,
                 PathTimes* times) {
  std::string text = WaitLine(kLeadInMs);
  for (unsigned i = 0; i < keys; ++i) text += CodeLine(BenchCode(i)) + WaitLine(kCodeSpacingMs);
  SimulatorScript script(text);
  host.Clear();
  WindowTimer timer(notifyMessage, keys + 16);
  const HRESULT result = library.Init(host.Handle(), 0);
  if (!Started(result)) return Fail("InitRemoteControl failed", result);
  // The first buffer comes after the script's lead-in.
  const HWND window = LibraryWindow();
  if (!timer.TimeNotifications(window) || !timer.TimeKeys(host.Handle())) {
    library.UnInit();
    return Fail("the library's window or the host's cannot be timed");
  }
  host.PumpUntilKeys(keys, kStartMs + keys * (kCodeSpacingMs + 100));
  host.PumpFor(kSettleMs);
  timer.Release(window);
  library.UnInit();
  if (timer.Notifications().empty() || timer.Notifications()[0].entered == 0) return Fail("nothing timed");
  return CollectPathTimes(timer, keys, times);
}

// The control's window: pauses and posts as the library does, and nothing else.
class ControlWindow {
 public:
  explicit ControlWindow(HWND host, UINT notifyMessage) : host_(host), notifyMessage_(notifyMessage) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &ControlWindow::WindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kControlClassName;
    RegisterClassExA(&windowClass);
    window_.reset(CreateWindowExA(0, kControlClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleA(nullptr), this));
  }
  ~ControlWindow() { window_.reset(); }

  HWND Handle() const { return window_.get(); }

 private:
  static void PauseAtLeast(double milliseconds) {
    const LONGLONG start = WatchClock();
    for (double elapsed = 0; elapsed < milliseconds; elapsed = ElapsedMs(start, WatchClock())) {
      Sleep(static_cast<DWORD>(std::ceil(milliseconds - elapsed)));
    }
  }

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<ControlWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self != nullptr && message == self->notifyMessage_) {
      PauseAtLeast(kReArmPauseMs);
      const BYTE key = reinterpret_cast<const BYTE*>(wParam)[0];
      PostMessageA(self->host_, WM_REMOTE_KEY, 0, static_cast<LPARAM>(key));
    }
    if (message == WM_NCDESTROY) SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    return DefWindowProcA(window, message, wParam, lParam);
  }

  HWND host_;
  UINT notifyMessage_;
  win32::unique_hwnd window_;
};

// Sends the notifications from a thread of its own, as the dump filter's delivery thread does.
struct ControlSender {
  HWND window;
  UINT message;
  unsigned count;

  static DWORD WINAPI Run(void* self) {
    const ControlSender& sender = *static_cast<const ControlSender*>(self);
    BYTE bytes[kBufferBytes] = {};
    for (unsigned i = 0; i < sender.count; ++i) {
      Sleep(kCodeSpacingMs);
      bytes[0] = BenchKey(i);
      SendMessageW(sender.window, sender.message, reinterpret_cast<WPARAM>(bytes), kBufferBytes);
    }
    return 0;
  }
};

bool ControlPath(unsigned keys, KeyHost& host, UINT notifyMessage, PathTimes* times) {
  ControlWindow control(host.Handle(), notifyMessage);
  if (control.Handle() == nullptr) return Fail("no control window");
  host.Clear();
  WindowTimer timer(notifyMessage, keys + 16);
  if (!timer.TimeNotifications(control.Handle()) || !timer.TimeKeys(host.Handle())) {
    return Fail("the control's window or the host's cannot be timed");
  }
  ControlSender sender{control.Handle(), notifyMessage, keys};
  HANDLE thread = CreateThread(nullptr, 0, &ControlSender::Run, &sender, 0, nullptr);
  if (thread == nullptr) return Fail("no sender thread", HRESULT_FROM_WIN32(GetLastError()));
  host.PumpUntilKeys(keys, kStartMs + keys * (kCodeSpacingMs + 100));
  // The sender may still be in SendMessage to this thread.
  while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
    host.PumpFor(0);
  }
  CloseHandle(thread);
  host.PumpFor(kSettleMs);
  timer.Release(control.Handle());
  return CollectPathTimes(timer, keys, times);
}

bool WriteTimes(const std::string& path, const PathTimes& withLibrary, const PathTimes& control) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return Fail("cannot write the times");
  std::fprintf(file, "# key\tlibrary total\tin procedure\tafter\tcontrol total\tin procedure\tafter (ms)\n");
  for (size_t i = 0; i < withLibrary.total.size() && i < control.total.size(); ++i) {
    std::fprintf(file, "%zu\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\n", i, withLibrary.total[i],
                 withLibrary.inProcedure[i], withLibrary.afterProcedure[i], control.total[i],
                 control.inProcedure[i], control.afterProcedure[i]);
  }
  std::fclose(file);
  return true;
}

bool MeasurePath(const Options& options, RemoteControlDll& library, KeyHost& host,
                 BenchRows& rows) {
  const UINT notifyMessage = DumpFilterMessage(host.Handle());
  if (notifyMessage == 0) return Fail("the dump filter reports under no message");
  PathTimes warmUp, withLibrary, control;
  if (!LibraryPath(kWarmUpKeys, library, host, notifyMessage, &warmUp)) return false;
  if (!ControlPath(kWarmUpKeys, host, notifyMessage, &warmUp)) return false;
  for (unsigned block = 0; block < kPathBlocks; ++block) {
    const unsigned keys = options.keys / kPathBlocks + (block < options.keys % kPathBlocks ? 1 : 0);
    if (keys == 0) continue;
    if (!LibraryPath(keys, library, host, notifyMessage, &withLibrary)) return false;
    if (!ControlPath(keys, host, notifyMessage, &control)) return false;
  }
  if (!options.times.empty() && !WriteTimes(options.times, withLibrary, control)) return false;
  const std::string section = "notification path, Wine";
  rows.Add(section, "keys measured, each run", options.keys, "keys");
  rows.Add(section, "  in blocks, library and control in turn", kPathBlocks, "blocks");
  rows.Add(section, "  after keys not counted, each", kWarmUpKeys, "keys");
  AddPercentiles(rows, section, "library: delivery to receipt less pause", withLibrary.total);
  AddPercentiles(rows, section, "  in window procedure less pause", withLibrary.inProcedure);
  AddPercentiles(rows, section, "  procedure's return to receipt", withLibrary.afterProcedure);
  AddPercentiles(rows, section, "control: delivery to receipt less pause", control.total);
  AddPercentiles(rows, section, "  in window procedure less pause", control.inProcedure);
  AddPercentiles(rows, section, "  procedure's return to receipt", control.afterProcedure);
  rows.Add(section, "library's p99 less the control's", Percentile(withLibrary.total, 0.99) -
           Percentile(control.total, 0.99), "ms", Below(kOverheadGoalMs));
  return true;
}

bool MeasureStartStop(const Options& options, RemoteControlDll& library, KeyHost& host,
                      BenchRows& rows) {
  SimulatorScript script(kQuietScript);
  std::vector<double> starts, stops;
  // Round 0 loads what stays loaded (Wine's DirectShow, the filters) and counts apart.
  for (unsigned round = 0; round <= options.rounds; ++round) {
    LONGLONG before = WatchClock();
    const HRESULT result = library.Init(host.Handle(), 0);
    const double startMs = ElapsedMs(before, WatchClock());
    if (!Started(result)) return Fail("InitRemoteControl failed", result);
    host.PumpFor(20);
    before = WatchClock();
    const HRESULT stopped = library.UnInit();
    const double stopMs = ElapsedMs(before, WatchClock());
    if (stopped != S_OK) return Fail("UnInitRemoteControl failed", stopped);
    if (round == 0) {
      rows.Add("start and stop, Wine", "InitRemoteControl, first in process", startMs, "ms");
      continue;
    }
    starts.push_back(startMs);
    stops.push_back(stopMs);
  }
  const std::string section = "start and stop, Wine";
  rows.Add(section, "rounds after the first", options.rounds, "rounds");
  AddPercentiles(rows, section, "InitRemoteControl", starts);
  AddPercentiles(rows, section, "UnInitRemoteControl", stops);
  return true;
}

// Processor time of the whole process while the host thread waits for messages and dispatches them.
double IdleCpuMs(unsigned seconds) {
  const uint64_t before = ProcessCpuTime();
  PumpIdleFor(seconds * 1000);
  return static_cast<double>(ProcessCpuTime() - before) / 10000.0;
}

bool MeasureIdle(const Options& options, RemoteControlDll& library, KeyHost& host,
                 BenchRows& rows) {
  const std::string section = "idle, Wine (CPU counted in 10 ms ticks)";
  const std::string span = " over " + std::to_string(options.idleSeconds) + " s";
  const double stopped = IdleCpuMs(options.idleSeconds);
  SimulatorScript script(kQuietScript);
  host.Clear();
  const HRESULT result = library.Init(host.Handle(), 0);
  if (!Started(result)) return Fail("InitRemoteControl failed", result);
  host.PumpFor(kSettleMs);
  const double running = IdleCpuMs(options.idleSeconds);
  library.UnInit();
  if (!host.Received().empty()) return Fail("a key came while idle");
  rows.Add(section, "process CPU, library stopped" + span, stopped, "ms");
  rows.Add(section, "process CPU, graph running, no key" + span, running, "ms");
  rows.Add(section, "graph running less library stopped", running - stopped, "ms", Below(kIdleCpuGoalMs));
  return true;
}

// The bytes of the module's sections that hold code and data, without the debug information
// that a build with it appends.
uint64_t LoadedSectionBytes(HMODULE module) {
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return 0;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return 0;
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  uint64_t bytes = 0;
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    const char* name = reinterpret_cast<const char*>(section->Name);
    // Long names, "/4" and the like, are the debug sections' .debug_* names in the string table.
    if (name[0] == '/' || std::strncmp(name, ".debug", 6) == 0) continue;
    bytes += section->Misc.VirtualSize;
  }
  return bytes;
}

// First in the process, so that the library's start is what the figures show.
bool MeasureMemory(KeyHost& host, BenchRows& rows, RemoteControlDll** loaded) {
  const uint64_t privateBefore = ProcessPrivateBytes();
  const uint64_t heapBefore = HeapBytesInUse();
  *loaded = new RemoteControlDll();
  if (!(*loaded)->Loaded()) return Fail("QuorlinPCIRC.dll not found beside path_bench");
  const uint64_t privateLoaded = ProcessPrivateBytes();
  const uint64_t heapLoaded = HeapBytesInUse();
  SimulatorScript script(kQuietScript);
  const HRESULT result = (*loaded)->Init(host.Handle(), 0);
  if (!Started(result)) return Fail("InitRemoteControl failed", result);
  host.PumpFor(kSettleMs);
  const uint64_t privateStarted = ProcessPrivateBytes();
  const uint64_t heapStarted = HeapBytesInUse();
  (*loaded)->UnInit();

  const std::string section = "size and memory, Wine";
  const double kib = 1024;
  auto added = [&](uint64_t from, uint64_t to) {
    return (static_cast<double>(to) - static_cast<double>(from)) / kib;
  };
  rows.Add(section, "QuorlinPCIRC.dll file", static_cast<double>(FileBytes(ProgramFolder() + L"QuorlinPCIRC.dll")) / kib, "KiB");
  rows.Add(section, "  its code and data sections", static_cast<double>(LoadedSectionBytes((*loaded)->Module())) / kib, "KiB");
  if (privateStarted == 0) {
    std::fprintf(stderr, "path_bench: GetProcessMemoryInfo reports no private memory\n");
  } else {
    const std::string source = std::string(" (") + ProcessPrivateBytesSource() + ")";
    rows.Add(section, "process private memory after InitRemoteControl" + source, static_cast<double>(privateStarted) / kib, "KiB");
    rows.Add(section, "  added by LoadLibrary", added(privateBefore, privateLoaded), "KiB");
    rows.Add(section, "  added by the first InitRemoteControl", added(privateLoaded, privateStarted), "KiB");
  }
  rows.Add(section, "heap bytes added by LoadLibrary", added(heapBefore, heapLoaded), "KiB");
  rows.Add(section, "heap bytes added by the first InitRemoteControl", added(heapLoaded, heapStarted), "KiB");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) return 2;
  BenchRows rows(options.rows);
  if (!rows.ok()) {
    std::fprintf(stderr, "path_bench: cannot write %s\n", options.rows.c_str());
    return 2;
  }
  const win32::unique_apartment com(COINIT_APARTMENTTHREADED);
  if (FAILED(com.result())) return Fail("CoInitializeEx failed", com.result()) ? 0 : 1;
  KeyHost host;
  if (host.Handle() == nullptr) return Fail("no host window") ? 0 : 1;

  RemoteControlDll* library = nullptr;
  QuorlinWatchdogArm("path_bench: memory", 60);
  bool ok = MeasureMemory(host, rows, &library);
  QuorlinWatchdogArm("path_bench: start and stop", 30 + options.rounds * 2);
  ok = ok && MeasureStartStop(options, *library, host, rows);
  QuorlinWatchdogArm("path_bench: idle", 60 + options.idleSeconds * 2);
  ok = ok && MeasureIdle(options, *library, host, rows);
  QuorlinWatchdogArm("path_bench: notification path", 60 + options.keys);
  ok = ok && MeasurePath(options, *library, host, rows);
  QuorlinWatchdogArm("path_bench: unload", 30);
  delete library;
  QuorlinWatchdogDisarm();
  return ok ? 0 : 1;
}
