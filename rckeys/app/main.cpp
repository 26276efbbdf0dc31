// SPDX-License-Identifier: MIT
// rckeys: a host of QuorlinPCIRC.dll that turns the card's remote-control keys into the
// system's own key presses and media keys, so that the remote works in every program.
#include <windows.h>

#include <commctrl.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app_window.h"
#include "unique_apartment.h"
#include "console_stop.h"
#include "console_streams.h"
#include "host_exit_status.h"
#include "instance_requests.h"
#include "key_dispatcher.h"
#include "keymap_file.h"
#include "keymap_location.h"
#include "keymap_source.h"
#include "learn_wizard.h"
#include "message_pump.h"
#include "options.h"
#include "paths.h"
#include "remote_control_library.h"
#include "resident.h"
#include "restart_note.h"
#include "run_entry.h"
#include "session_instance.h"
#include "simulator_handoff.h"
#include "start_failure.h"
#include "wide_text.h"

namespace {

// How long --exit waits for the running instance to end, and a dry run or the wizard for it to
// release the card.
constexpr DWORD kExitWaitMs = 10000;
constexpr DWORD kLendWaitMs = 5000;

std::vector<std::string> Arguments() {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; words != nullptr && i < count; ++i) arguments.push_back(Utf8FromWide(words[i]));
  LocalFree(words);
  return arguments;
}

// Where messages go: the console modes' streams, or a message box when rckeys has neither a
// stream nor a console, as when it was started from the desktop; with boxes false (--exit, run
// by installers and scripts), nowhere then.
class Messages {
 public:
  Messages(const ConsoleStreams& streams, bool boxes) : streams_(streams), boxes_(boxes) {}
  std::FILE* Out() const { return streams_.out; }
  std::FILE* Errors() const { return Has(streams_.err) ? streams_.err : nullptr; }
  void Show(std::FILE* stream, const std::string& text) const {
    if (Has(stream)) {
      std::fputs(text.c_str(), stream);
      std::fflush(stream);
      return;
    }
    if (!boxes_) return;
    MessageBoxW(nullptr, WideFromUtf8(text).c_str(), L"rckeys",
                MB_OK | (stream == streams_.err ? MB_ICONWARNING : MB_ICONINFORMATION));
  }
  int Fail(int status, const std::string& message) const {
    Show(streams_.err, "rckeys: " + message + "\n");
    return status;
  }

 private:
  bool Has(std::FILE* stream) const {
    if (streams_.console) return true;
    return HasStandardHandle(stream == streams_.out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  }

  ConsoleStreams streams_;
  bool boxes_;
};

std::optional<ULONGLONG> Deadline(const RckeysOptions& options) {
  if (!options.timeoutSeconds) return std::nullopt;
  return GetTickCount64() + *options.timeoutSeconds * 1000ull;
}

// --dry-run and --learn take the card from the session's instance while they run.
bool BorrowCard(const Messages& messages) {
  if (BorrowCardFromInstance(kLendWaitMs)) return true;
  messages.Fail(kHostStartFailed, "the rckeys running in this session did not release the card");
  return false;
}

int StartFailed(const Messages& messages, HRESULT result) {
  return messages.Fail(kHostStartFailed, "InitRemoteControl failed: " + DescribeStartFailure(result));
}

bool LoadLibrary(RemoteControlLibrary& library, const RckeysOptions& options, std::string* error) {
  std::wstring path = options.dll.empty() ? DefaultRemoteControlLibraryPath(error) : WideFromUtf8(options.dll);
  return !path.empty() && library.Load(path, error);
}

// Every file the command line names, made a full path before anything reads or writes it, so
// that messages, the Learn window and the Run entry name the files the user meant.
bool MakePathsFull(RckeysOptions& options, std::string* error) {
  for (std::string* path : {&options.keymap, &options.script, &options.dll}) {
    if (path->empty()) continue;
    std::wstring full = FullPath(WideFromUtf8(*path), error);
    if (full.empty()) return false;
    *path = Utf8FromWide(full);
  }
  return true;
}

int RunWizard(const RckeysOptions& options, const Messages& messages) {
  // Refused before the first question, not after the last.
  if (std::string error; !CanLearnInto(options.keymap, &error)) return messages.Fail(kHostUsageError, error);
  LearnWizard wizard(options.keymap, messages.Out(), messages.Errors() ? messages.Errors() : stderr);
  AppWindow window(wizard);
  if (window.Handle() == nullptr) {
    return messages.Fail(kHostStartFailed, "cannot create its window: " + SystemErrorText(GetLastError()));
  }
  ConsoleStop consoleStop(window.Handle(), &AppWindow::RequestStop);
  // Declared after the window: unloaded, after UnInitRemoteControl, while the window still exists.
  RemoteControlLibrary library;
  if (std::string error; !LoadLibrary(library, options, &error)) {
    return messages.Fail(kHostStartFailed, error);
  }
  if (!BorrowCard(messages)) return kHostStartFailed;
  HRESULT started = library.Init(window.Handle());
  if (FAILED(started)) return StartFailed(messages, started);
  wizard.Begin(window.Handle());
  PumpMessages(Deadline(options));
  library.UnInit();
  return wizard.Written() ? kHostDone : kHostTooFewKeys;
}

int RunResident(const RckeysOptions& options, const std::string& keymapPath, const Messages& messages) {
  const bool console = options.mode != RckeysMode::kTray;
  // The instance that sends keys is the session's one; a dry run sends none.
  std::optional<InstanceClaim> claim;
  if (options.mode != RckeysMode::kDryRun) {
    claim.emplace();
    if (!claim->Held() && claim->Error().empty()) {
      std::optional<RunningInstance> running = FindRunningInstance();
      if (running) AskInstanceToShow(*running);
      if (console) {
        messages.Fail(kRckeysAlreadyRunning,
                      "rckeys already runs in this session" +
                          (running ? " (process " + std::to_string(running->processId) + ")" : std::string()) +
                          "; rckeys --exit ends it");
      }
      return kRckeysAlreadyRunning;
    }
    if (!claim->Held()) messages.Fail(kHostStartFailed, claim->Error());
  }
  KeymapSource keymap(keymapPath);
  keymap.Refresh();
  if (console && keymap.Usable() == nullptr) {
    for (const std::string& problem : keymap.Problems()) messages.Fail(kHostUsageError, problem);
    return kHostUsageError;
  }
  KeyDispatcher dispatcher(options.mode == RckeysMode::kDryRun ? DispatchMode::kPrint : DispatchMode::kSend,
                           console ? messages.Out() : nullptr, messages.Errors());
  RemoteControlLibrary library;
  if (std::string error; !LoadLibrary(library, options, &error)) {
    return messages.Fail(kHostStartFailed, error);
  }
  Resident resident(options, keymap, dispatcher, library, messages.Errors());
  AppWindow window(resident);
  if (window.Handle() == nullptr) {
    return messages.Fail(kHostStartFailed, "cannot create its window: " + SystemErrorText(GetLastError()));
  }
  std::optional<ConsoleStop> consoleStop;
  if (console) consoleStop.emplace(window.Handle(), &AppWindow::RequestStop);
  if (claim) claim->Publish(window.Handle());
  if (options.mode == RckeysMode::kDryRun && !BorrowCard(messages)) return kHostStartFailed;
  std::optional<ULONGLONG> deadline = Deadline(options);
  HRESULT started = S_OK;
  if (!resident.Start(window.Handle(), &started)) {
    resident.Stop();
    return StartFailed(messages, started);
  }
  PumpMessages(deadline);
  resident.Stop();
  if (options.count && resident.KeysReceived() < *options.count) return kHostTooFewKeys;
  return kHostDone;
}

// --exit and what an installer runs before it replaces or removes this copy's files.
int ExitInstance(RckeysMode mode, const Messages& messages) {
  const ExitScope scope = mode == RckeysMode::kExit ? ExitScope::kAnyCopy : ExitScope::kThisCopy;
  if (mode == RckeysMode::kUninstall) RemoveRunEntryOfThisCopy();
  switch (AskInstanceToExit(kExitWaitMs, scope)) {
    case ExitRequest::kExited:
      if (mode == RckeysMode::kExitForUpgrade) NoteRestartOfThisCopy();
      return kHostDone;
    case ExitRequest::kNoneRunning:
    case ExitRequest::kOtherCopyRunning:
      return kHostDone;
    case ExitRequest::kStillRunning:
      break;
  }
  return messages.Fail(kRckeysStillRunning, "the rckeys running in this session did not exit within " +
                                                std::to_string(kExitWaitMs / 1000) + " seconds");
}

int Run(RckeysOptions options, const Messages& messages) {
  if (options.mode == RckeysMode::kStartAfterUpgrade) {
    if (!TakeRestartNoteOfThisCopy()) return kHostDone;
    options.mode = RckeysMode::kTray;
  }
  if (IsInstanceRequest(options.mode)) return ExitInstance(options.mode, messages);
  if (std::string error; !MakePathsFull(options, &error)) return messages.Fail(kHostUsageError, error);
  if (!options.script.empty()) {
    std::string error;
    if (!HandScriptToSimulator(AnsiFromUtf8(options.script), &error)) {
      return messages.Fail(kHostUsageError, error);
    }
  }
  win32::unique_apartment com(COINIT_APARTMENTTHREADED);
  if (FAILED(com.result())) {
    return messages.Fail(kHostStartFailed, "cannot initialise COM: " + DescribeStartFailure(com.result()));
  }
  if (options.mode == RckeysMode::kLearn) return RunWizard(options, messages);
  std::string keymapPath = options.keymap;
  if (keymapPath.empty()) {
    std::string error;
    keymapPath = UserKeymapPath(&error);
    if (keymapPath.empty()) return messages.Fail(kHostUsageError, error);
  }
  return RunResident(options, keymapPath, messages);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The common controls of the manifest's version 6, for the windows' visual styles.
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  RckeysOptionsResult parsed = ParseRckeysOptions(Arguments());
  // The console modes open a console if they were started from none; help and usage errors use
  // one only if there is one, and a message box otherwise.
  const bool exitMode = parsed.ok && IsInstanceRequest(parsed.options.mode);
  const bool consoleMode = parsed.ok && parsed.options.mode != RckeysMode::kTray && !exitMode;
  ConsoleStreams streams;
  if (consoleMode || exitMode || !parsed.ok || parsed.options.help) streams = UseConsole(consoleMode);
  // Lines end in "\n" alone in the streams that were given, for the scripts that read them.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  Messages messages(streams, !exitMode);
  if (!parsed.ok) {
    messages.Show(streams.err, "rckeys: " + parsed.error + "\n" + kRckeysSynopsis);
    return kHostUsageError;
  }
  if (parsed.options.help) {
    messages.Show(streams.out, kRckeysUsage);
    return kHostDone;
  }
  return Run(parsed.options, messages);
}
