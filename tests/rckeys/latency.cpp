// How long rckeys takes from the library's key to the injected input: WM_REMOTE_KEY arriving at
// rckeys' window, to WM_KEYDOWN arriving at the foreground window of another thread, over keys
// the receiver simulator plays. A measurement, not a test: it prints p50 and p99 and exits 0
// when every key arrived. Run it in the e2e prefix:
//   scripts/run-in-e2e-prefix build/windows-x86 rckeys_latency.exe [--keys=N]
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app_window.h"
#include "unique_apartment.h"
#include "ini_index.h"
#include "key_dispatcher.h"
#include "keymap.h"
#include "message_pump.h"
#include "remote_control_library.h"
#include "simulator_script.h"
#include "watchdog.h"

namespace {

constexpr uint8_t kKey = 0x20;
constexpr UINT kVirtualKey = VK_UP;

double g_ticksPerMs = 1;
std::atomic<HWND> g_foreground{nullptr};
std::vector<LONGLONG> g_keyDowns;  // on the foreground thread; read after it ended

LONGLONG Now() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

LRESULT CALLBACK ForegroundProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && wParam == kVirtualKey) g_keyDowns.push_back(Now());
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

class Measured : public AppWindowHandler {
 public:
  Measured(KeyDispatcher& dispatcher, size_t keys) : dispatcher_(dispatcher), keys_(keys) {}
  void SetWindow(HWND window) { window_ = window; }
  const std::vector<LONGLONG>& Arrivals() const { return arrivals_; }

  void OnRemoteKey(uint8_t key) override {
    arrivals_.push_back(Now());
    dispatcher_.Dispatch(key);
    if (arrivals_.size() == keys_) AppWindow::RequestStop(window_);
  }

 private:
  KeyDispatcher& dispatcher_;
  size_t keys_;
  HWND window_ = nullptr;
  std::vector<LONGLONG> arrivals_;
};

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

}  // namespace

int main(int argc, char** argv) {
  size_t keys = 120;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--keys=", 7) == 0) keys = std::strtoul(argv[i] + 7, nullptr, 10);
  }
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  g_ticksPerMs = static_cast<double>(frequency.QuadPart) / 1000.0;
  QuorlinWatchdogArm("rckeys latency run", QuorlinWatchdogSeconds(static_cast<unsigned>(30 + keys)));

  std::string script;
  for (size_t i = 0; i < keys; ++i) script += CodeLine(0x00FF20DF) + WaitLine(20);
  SimulatorScript simulator(script);

  std::thread foreground(RunForegroundWindow);
  while (g_foreground.load() == nullptr) Sleep(10);
  Sleep(200);

  KeymapBuild build = BuildKeymap(IndexIniText("[keys]\n0x20=VK_UP\n").sections);
  KeyDispatcher dispatcher(DispatchMode::kSend, nullptr, stderr);
  dispatcher.UseKeymap(&build.keymap);
  win32::unique_apartment com(COINIT_APARTMENTTHREADED);
  Measured measured(dispatcher, keys);
  AppWindow window(measured);
  measured.SetWindow(window.Handle());
  RemoteControlLibrary library;
  std::string error;
  if (!library.Load(DefaultRemoteControlLibraryPath(&error), &error)) {
    std::fprintf(stderr, "rckeys_latency: %s\n", error.c_str());
    return 3;
  }
  if (FAILED(library.Init(window.Handle()))) {
    std::fprintf(stderr, "rckeys_latency: InitRemoteControl failed\n");
    return 3;
  }
  PumpMessages(GetTickCount64() + 1000ull * (20 + keys));
  library.UnInit();
  Sleep(500);
  PostMessageW(g_foreground.load(), WM_CLOSE, 0, 0);
  foreground.join();
  QuorlinWatchdogDisarm();

  const std::vector<LONGLONG>& arrivals = measured.Arrivals();
  size_t pairs = std::min(arrivals.size(), g_keyDowns.size());
  if (pairs == 0) {
    std::fprintf(stderr, "rckeys_latency: no key arrived\n");
    return 1;
  }
  std::vector<double> latencies;
  for (size_t i = 0; i < pairs; ++i) latencies.push_back(static_cast<double>(g_keyDowns[i] - arrivals[i]) / g_ticksPerMs);
  std::printf("rckeys: WM_REMOTE_KEY at its window to WM_KEYDOWN at the foreground window, %zu of %zu keys:\n",
              pairs, keys);
  std::printf("  p50 %.3f ms  p99 %.3f ms  max %.3f ms\n", Percentile(latencies, 0.5), Percentile(latencies, 0.99),
              *std::max_element(latencies.begin(), latencies.end()));
  return pairs == keys && g_keyDowns.size() == keys ? 0 : 1;
}
