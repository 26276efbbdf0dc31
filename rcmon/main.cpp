// SPDX-License-Identifier: MIT
// rcmon: a console host of QuorlinPCIRC.dll that prints each key it receives, checks the
// receiver link by link (--check, --report) and shows each sample buffer (--raw).
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <QuorlinPCIRC.h>

#include <cstdio>
#include <string>
#include <vector>

#include "unique_apartment.h"
#include "atomic_file.h"
#include "check_report.h"
#include "console_stop.h"
#include "dump_drops.h"
#include "hidden_window.h"
#include "host_exit_status.h"
#include "message_pump.h"
#include "options.h"
#include "paths.h"
#include "receiver_check.h"
#include "remote_control_library.h"
#include "simulator_handoff.h"
#include "start_failure.h"
#include "wide_text.h"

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

// The arguments as the user typed them, in any language: the wide command line, as UTF-8.
std::vector<std::string> Arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return arguments;
}

int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "rcmon: %s\n", message.c_str());
  return status;
}

bool StderrIsConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != FALSE;
}

std::wstring LibraryPath(const RcmonOptions& options, std::string* error) {
  if (options.dll.empty()) return DefaultRemoteControlLibraryPath(error);
  return FullPath(WideFromUtf8(options.dll), error);
}

class NoMessages : public HiddenWindowHandler {
 public:
  bool OnWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT*) override { return false; }
};

// One line of UTF-8 text on stdout, flushed: written as UTF-16 to a console, which shows every
// language so, and as UTF-8 to a file or pipe.
void PrintLine(const std::string& text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode)) {
    std::fflush(stdout);
    const std::wstring wide = WideFromUtf8(text) + L"\r\n";
    DWORD written = 0;
    WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Each line of the check as it is found, for the owner who watches it.
class LinePrinter : public CheckObserver {
 public:
  void OnLine(const CheckLine& line) override { PrintLine(FormatCheckLine(line)); }
};

void PrintRawLine(const WatchedBuffer& buffer, void* context) {
  size_t& number = *static_cast<size_t*>(context);
  PrintLine(RawBufferLine(++number, buffer.view));
}

int Check(const RcmonOptions& options, const std::wstring& library) {
  SampleWatchSettings settings;
  settings.library = library;
  settings.seconds = options.timeoutSeconds.value_or(kRcmonCheckSeconds);
  settings.buffers = options.count;
  LinePrinter printer;
  const CheckResult check = RunReceiverCheck(settings, printer);
  const int status = check.failed ? CheckFailureStatus(*check.failed) : kHostDone;
  if (options.report.empty()) return status;

  std::string error;
  const std::wstring path = FullPath(WideFromUtf8(options.report), &error);
  if (path.empty() || !ReplaceFileAtomically(path, BuildCheckReport(check, library), &error)) {
    return Fail(kRcmonReportNotWritten, "cannot write the report: " + error);
  }
  std::fprintf(stderr, "rcmon: the report is in %s\n", PathText(path).c_str());
  return status;
}

int Raw(const RcmonOptions& options, const std::wstring& library) {
  size_t number = 0;
  SampleWatchSettings settings;
  settings.library = library;
  settings.seconds = options.timeoutSeconds.value_or(kRcmonCheckSeconds);
  settings.buffers = options.count;
  settings.onBuffer = &PrintRawLine;
  settings.context = &number;
  const SampleWatchResult watch = WatchSamples(settings);
  if (!watch.started) return Fail(kHostStartFailed, watch.failure);
  if (watch.buffers.empty()) {
    std::fprintf(stderr, "rcmon: no sample buffer came in %lu seconds\n", static_cast<unsigned long>(settings.seconds));
  }
  if (options.count && watch.buffers.size() < *options.count) return kHostTooFewKeys;
  return kHostDone;
}

int Run(const RcmonOptions& options) {
  if (!options.script.empty()) {
    std::string error;
    if (!HandScriptToSimulator(AnsiFromUtf8(options.script), &error)) return Fail(kHostUsageError, error);
  }

  win32::unique_apartment com(COINIT_APARTMENTTHREADED);
  if (FAILED(com.result())) {
    return Fail(kHostStartFailed, "cannot initialise COM: " + DescribeStartFailure(com.result()));
  }
  if (options.mode != RcmonMode::kKeys) {
    std::string error;
    const std::wstring library = LibraryPath(options, &error);
    if (library.empty()) return Fail(kHostStartFailed, error);
    // Ctrl+C ends the wait for buffers, as the stop request's WM_QUIT on this thread.
    NoMessages none;
    HiddenWindow stopWindow({L"QuorlinRcmonStopWnd", L"rcmon", 0, 0, HWND_MESSAGE}, none);
    ConsoleStop consoleStop(stopWindow.Handle(), &HiddenWindow::RequestStop);
    return options.mode == RcmonMode::kCheck ? Check(options, library) : Raw(options, library);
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
  std::wstring dllPath = LibraryPath(options, &error);
  if (dllPath.empty() || !library.Load(dllPath, &error)) return Fail(kHostStartFailed, error);

  std::optional<ULONGLONG> deadline;
  if (options.timeoutSeconds) deadline = GetTickCount64() + *options.timeoutSeconds * 1000ull;

  HRESULT started = library.Init(keyWindow.Handle());
  if (FAILED(started)) {
    return Fail(kHostStartFailed, "InitRemoteControl failed: " + DescribeStartFailure(started));
  }
  // For the owner at the console; stdout stays the keys alone, and a redirected stderr quiet.
  if (StderrIsConsole()) {
    std::fprintf(stderr, "rcmon: waiting for keys from the remote control; press Ctrl+C to stop\n");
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

int main() {
  // Key lines end in "\n" alone on every system, for the scripts that read them.
  _setmode(_fileno(stdout), _O_BINARY);

  RcmonOptionsResult parsed = ParseRcmonOptions(Arguments());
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
