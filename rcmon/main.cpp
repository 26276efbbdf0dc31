// SPDX-License-Identifier: MIT
// rcmon: a console host of QuorlinPCIRC.dll that prints each key it receives.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <QuorlinPCIRC.h>

#include <cstdio>
#include <string>
#include <vector>

#include "unique_apartment.h"
#include "console_stop.h"
#include "dump_drops.h"
#include "hidden_window.h"
#include "host_exit_status.h"
#include "message_pump.h"
#include "options.h"
#include "remote_control_library.h"
#include "simulator_handoff.h"
#include "start_failure.h"

namespace {

// Prints "key 0x3C" per key, one flushed line each, and ends the loop at the count.
class KeyPrinter : public HiddenWindowHandler {
 public:
  explicit KeyPrinter(std::optional<uint32_t> count) : count_(count) {}

  void SetWindow(HWND window) { window_ = window; }
  uint32_t Received() const { return received_; }
  bool Enough() const { return count_ && received_ >= *count_; }

  bool OnWindowMessage(HWND, UINT message, WPARAM, LPARAM lParam, LRESULT* result) override {
    if (message != WM_REMOTE_KEY) return false;
    // lParam is the key byte; the library sends nothing wider.
    OnKey(static_cast<uint8_t>(lParam & 0xFF));
    *result = 0;
    return true;
  }

 private:
  std::optional<uint32_t> count_;
  HWND window_ = nullptr;
  uint32_t received_ = 0;

  void OnKey(uint8_t key) {
    if (Enough()) return;  // keys queued behind the last one counted
    std::printf("key 0x%02X\n", key);
    std::fflush(stdout);
    ++received_;
    if (Enough()) HiddenWindow::RequestStop(window_);
  }
};

// main's arguments are in the ANSI code page.
std::wstring AnsiPath(const std::string& path) {
  int length = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(), length);
  return wide;
}

int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "rcmon: %s\n", message.c_str());
  return status;
}

int Run(const RcmonOptions& options) {
  if (!options.script.empty()) {
    std::string error;
    if (!HandScriptToSimulator(options.script, &error)) return Fail(kHostUsageError, error);
  }

  win32::unique_apartment com(COINIT_APARTMENTTHREADED);
  if (FAILED(com.result())) {
    return Fail(kHostStartFailed, "cannot initialise COM: " + DescribeStartFailure(com.result()));
  }
  KeyPrinter printer(options.count);
  // Message-only: it receives posted messages and is never shown.
  HiddenWindow keyWindow({L"QuorlinRcmonKeyWnd", L"rcmon", 0, 0, HWND_MESSAGE}, printer);
  if (keyWindow.Handle() == nullptr) {
    return Fail(kHostStartFailed,
                "cannot create the key window: " + SystemErrorText(GetLastError()));
  }
  printer.SetWindow(keyWindow.Handle());
  ConsoleStop consoleStop(keyWindow.Handle(), &HiddenWindow::RequestStop);

  // Declared after the window: unloaded, after UnInitRemoteControl, while the window still exists.
  RemoteControlLibrary library;
  std::string error;
  std::wstring dllPath = options.dll.empty() ? DefaultRemoteControlLibraryPath(&error) : AnsiPath(options.dll);
  if (dllPath.empty() || !library.Load(dllPath, &error)) return Fail(kHostStartFailed, error);

  std::optional<ULONGLONG> deadline;
  if (options.timeoutSeconds) deadline = GetTickCount64() + *options.timeoutSeconds * 1000ull;

  HRESULT started = library.Init(keyWindow.Handle());
  if (FAILED(started)) {
    return Fail(kHostStartFailed, "InitRemoteControl failed: " + DescribeStartFailure(started));
  }
  PumpMessages(deadline);
  library.UnInit();
  if (std::optional<ULONG> dropped = DumpFilterDrops(); dropped && *dropped != 0) {
    std::fprintf(stderr,
                 "rcmon: the dump filter dropped %lu sample buffers that came faster than the library "
                 "took them\n",
                 static_cast<unsigned long>(*dropped));
  }

  if (!options.count || printer.Enough()) return kHostDone;
  return kHostTooFewKeys;
}

}  // namespace

int main(int argc, char** argv) {
  // Key lines end in "\n" alone on every system, for the scripts that read them.
  _setmode(_fileno(stdout), _O_BINARY);

  RcmonOptionsResult parsed = ParseRcmonOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.ok) {
    std::fprintf(stderr, "rcmon: %s\n%s", parsed.error.c_str(), kRcmonSynopsis);
    return kHostUsageError;
  }
  if (parsed.options.help) {
    std::fputs(kRcmonUsage, stdout);
    return kHostDone;
  }
  return Run(parsed.options);
}
