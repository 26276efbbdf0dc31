// SPDX-License-Identifier: MIT
// How long rckeys takes from the library's key to the injected input: WM_REMOTE_KEY arriving at
// rckeys' window, to WM_KEYDOWN arriving at the foreground window of another thread, over keys
// the receiver simulator plays. A measurement, not a test: it prints p50 and p99 and exits 0
// when every key arrived. Run it in the e2e prefix:
//   scripts/run-in-e2e-prefix build/windows-x86 rckeys_latency.exe [--keys=N]
// With the LIRC server on, as rckeys runs it:
//   --lirc-port=P       serves on 127.0.0.1:P; each key's line goes out before its key press
//   --lirc-clients=N    four rounds of keys, without clients and with N reading clients of its
//                       own by turns: the key's latency in both, and the line's at the clients
//   --await-clients=M   before the keys, waits for M clients from outside (lircd --connect)
//   --arrivals          prints "arrival MICROSECONDS" for each key, the system time (Unix epoch)
//                       of WM_REMOTE_KEY, for a measurement at a client outside (lirc_latency.sh)
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_window.h"
#include "unique_apartment.h"
#include "ini_index.h"
#include "key_dispatcher.h"
#include "keymap.h"
#include "lirc_service.h"
#include "message_pump.h"
#include "remote_control_library.h"
#include "simulator_script.h"
#include "watchdog.h"

namespace {

constexpr uint8_t kKey = 0x20;
constexpr UINT kVirtualKey = VK_UP;

double g_ticksPerMs = 1;
std::atomic<HWND> g_foreground{nullptr};
std::vector<LONGLONG> g_keyDowns;  // on the foreground thread, reserved; read below g_keyDownCount
std::atomic<size_t> g_keyDownCount{0};

LONGLONG Now() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

LRESULT CALLBACK ForegroundProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && wParam == kVirtualKey) {
    g_keyDowns.push_back(Now());
    g_keyDownCount.store(g_keyDowns.size());
  }
  if (message == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The foreground program's window, on a thread of its own as another program's would be.
void RunForegroundWindow() {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = ForegroundProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"QuorlinRcKeysLatencyTarget";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"target", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                200, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
  SetForegroundWindow(window);
  g_foreground.store(window);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  DestroyWindow(window);
}

// Microseconds since 1970 of the system time, which Wine and its host share.
long long UnixMicroseconds() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  ULARGE_INTEGER ticks;
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  return static_cast<long long>(ticks.QuadPart / 10) - 11644473600000000ll;
}

class Measured : public AppWindowHandler {
 public:
  Measured(KeyDispatcher& dispatcher, LircService& lirc, size_t keys, bool printArrivals)
      : dispatcher_(dispatcher), lirc_(lirc), keys_(keys), printArrivals_(printArrivals) {}
  void SetWindow(HWND window) { window_ = window; }
  const std::vector<LONGLONG>& Arrivals() const { return arrivals_; }

  void OnRemoteKey(uint8_t key) override {
    arrivals_.push_back(Now());
    if (printArrivals_) std::printf("arrival %lld\n", UnixMicroseconds());
    // As rckeys' resident does.
    dispatcher_.Dispatch(key, lirc_.OnKey(key));
    if (arrivals_.size() % keys_ == 0) AppWindow::RequestStop(window_);
  }

 private:
  KeyDispatcher& dispatcher_;
  LircService& lirc_;
  size_t keys_;
  bool printArrivals_;
  HWND window_ = nullptr;
  std::vector<LONGLONG> arrivals_;
};

// A LIRC client that reads every line and notes when each arrives.
class ReadingClient {
 public:
  explicit ReadingClient(uint16_t port) {
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return;
    thread_ = std::thread([this] {
      char buffer[4096];
      for (int got; (got = recv(socket_, buffer, sizeof(buffer), 0)) > 0;) {
        LONGLONG now = Now();
        for (int i = 0; i < got; ++i) {
          if (buffer[i] == '\n') lines_.push_back(now);
        }
      }
    });
  }
  ~ReadingClient() { Stop(); }
  void Stop() {
    shutdown(socket_, SD_BOTH);
    if (thread_.joinable()) thread_.join();
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }
  // After Stop.
  const std::vector<LONGLONG>& Lines() const { return lines_; }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  std::thread thread_;
  std::vector<LONGLONG> lines_;
};

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

void PrintFigures(const char* what, const std::vector<double>& latencies) {
  if (latencies.empty()) return;
  std::printf("%s, %zu keys:\n  p50 %.3f ms  p99 %.3f ms  max %.3f ms\n", what, latencies.size(),
              Percentile(latencies, 0.5), Percentile(latencies, 0.99),
              *std::max_element(latencies.begin(), latencies.end()));
}

double Milliseconds(LONGLONG from, LONGLONG to) { return static_cast<double>(to - from) / g_ticksPerMs; }

}  // namespace

int main(int argc, char** argv) {
  size_t keys = 120;
  unsigned port = 0, clients = 0, awaited = 0;
  bool printArrivals = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--keys=", 7) == 0) keys = std::strtoul(argv[i] + 7, nullptr, 10);
    if (std::strncmp(argv[i], "--lirc-port=", 12) == 0) port = std::strtoul(argv[i] + 12, nullptr, 10);
    if (std::strncmp(argv[i], "--lirc-clients=", 15) == 0) clients = std::strtoul(argv[i] + 15, nullptr, 10);
    if (std::strncmp(argv[i], "--await-clients=", 16) == 0) awaited = std::strtoul(argv[i] + 16, nullptr, 10);
    if (std::strcmp(argv[i], "--arrivals") == 0) printArrivals = true;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  // Without and with the clients, by turns.
  const size_t rounds = clients != 0 ? 4 : 1;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  g_ticksPerMs = static_cast<double>(frequency.QuadPart) / 1000.0;
  QuorlinWatchdogArm("rckeys latency run", QuorlinWatchdogSeconds(static_cast<unsigned>(60 + keys * rounds)));

  std::string script;
  for (size_t i = 0; i < keys; ++i) script += CodeLine(0x00FF20DF) + WaitLine(20);
  SimulatorScript simulator(script);
  g_keyDowns.reserve(keys * rounds + 16);

  std::thread foreground(RunForegroundWindow);
  while (g_foreground.load() == nullptr) Sleep(10);
  Sleep(200);

  KeymapBuild build = BuildKeymap(IndexIniText("[keys]\n0x20=VK_UP\n").sections);
  KeyDispatcher dispatcher(DispatchMode::kSend, nullptr, stderr);
  dispatcher.UseKeymap(&build.keymap);
  LircService lirc;
  WSADATA winsock;
  WSAStartup(MAKEWORD(2, 2), &winsock);
  if (port != 0) {
    LircConfig config;
    config.enabled = true;
    config.port = static_cast<uint16_t>(port);
    config.clients = clients + awaited + 1;
    config.buttons[0x20] = "KEY_CHANNELUP";
    if (std::string problem = lirc.Apply(&config).problem; !problem.empty()) {
      std::fprintf(stderr, "rckeys_latency: %s\n", problem.c_str());
      return 3;
    }
    const ULONGLONG end = GetTickCount64() + 60000;
    while (lirc.Clients() < awaited && GetTickCount64() < end) Sleep(20);
  }
  win32::unique_apartment com(COINIT_APARTMENTTHREADED);
  Measured measured(dispatcher, lirc, keys, printArrivals);
  AppWindow window(measured);
  measured.SetWindow(window.Handle());
  RemoteControlLibrary library;
  std::string error;
  if (!library.Load(DefaultRemoteControlLibraryPath(&error), &error)) {
    std::fprintf(stderr, "rckeys_latency: %s\n", error.c_str());
    return 3;
  }
  std::vector<double> without, with, atClients;
  size_t keyDownsBefore = 0;
  for (size_t round = 0; round < rounds; ++round) {
    const bool withClients = round % 2 == 1;
    std::vector<std::unique_ptr<ReadingClient>> readers;
    if (withClients) {
      for (unsigned i = 0; i < clients; ++i) readers.push_back(std::make_unique<ReadingClient>(static_cast<uint16_t>(port)));
      const ULONGLONG end = GetTickCount64() + 10000;
      while (lirc.Clients() < clients + awaited && GetTickCount64() < end) Sleep(10);
    }
    const size_t first = measured.Arrivals().size();
    if (FAILED(library.Init(window.Handle()))) {
      std::fprintf(stderr, "rckeys_latency: InitRemoteControl failed\n");
      return 3;
    }
    PumpMessages(GetTickCount64() + 1000ull * (20 + keys));
    library.UnInit();
    Sleep(500);
    for (const auto& reader : readers) {
      reader->Stop();
      const std::vector<LONGLONG>& lines = reader->Lines();
      for (size_t i = 0; i < lines.size() && first + i < measured.Arrivals().size(); ++i) {
        atClients.push_back(Milliseconds(measured.Arrivals()[first + i], lines[i]));
      }
    }
    readers.clear();
    // The foreground thread's key-downs up to now; it takes none while no key comes.
    const size_t keyDowns = g_keyDownCount.load();
    const std::vector<LONGLONG>& arrivals = measured.Arrivals();
    for (size_t i = first; i < arrivals.size() && keyDownsBefore + (i - first) < keyDowns; ++i) {
      (withClients ? with : without).push_back(Milliseconds(arrivals[i], g_keyDowns[keyDownsBefore + i - first]));
    }
    keyDownsBefore = keyDowns;
  }
  PostMessageW(g_foreground.load(), WM_CLOSE, 0, 0);
  foreground.join();
  QuorlinWatchdogDisarm();

  if (without.empty()) {
    std::fprintf(stderr, "rckeys_latency: no key arrived\n");
    return 1;
  }
  PrintFigures(clients != 0 ? "rckeys: WM_REMOTE_KEY at its window to WM_KEYDOWN at the foreground window, no LIRC client"
                            : "rckeys: WM_REMOTE_KEY at its window to WM_KEYDOWN at the foreground window",
               without);
  if (clients != 0) {
    std::string what = "the same with " + std::to_string(clients) + " LIRC clients reading";
    PrintFigures(what.c_str(), with);
    what = "WM_REMOTE_KEY to the line at each of the " + std::to_string(clients) + " clients";
    PrintFigures(what.c_str(), atClients);
  }
  const size_t expected = keys * rounds;
  return measured.Arrivals().size() == expected && without.size() + with.size() == expected ? 0 : 1;
}
