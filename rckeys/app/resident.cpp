#include "resident.h"

#include <shellapi.h>

#include "command_line.h"
#include "menu_commands.h"
#include "run_entry.h"
#include "start_failure.h"
#include "wide_text.h"

namespace {

constexpr UINT_PTR kKeymapTimer = 1;
constexpr UINT kKeymapPollMs = 1000;

void CALLBACK WizardEnded(void* window, BOOLEAN /*timedOut*/) {
  AppWindow::PostChildEnded(static_cast<HWND>(window));
}

}  // namespace

Resident::Resident(const RckeysOptions& options, KeymapSource& keymap, KeyDispatcher& dispatcher,
                   RemoteControlLibrary& library, std::FILE* errors)
    : options_(options), keymap_(keymap), dispatcher_(dispatcher), library_(library), errors_(errors) {}

Resident::~Resident() { Stop(); }

bool Resident::Start(HWND window, HRESULT* result) {
  window_ = window;
  if (options_.mode == RckeysMode::kTray) {
    icon_ = std::make_unique<TrayIcon>(window_, AppWindow::kTrayMessage);
    icon_->Show();
  }
  keymap_.Refresh();
  ApplyKeymap();
  SetTimer(window_, kKeymapTimer, kKeymapPollMs, nullptr);
  *result = library_.Init(window_);
  running_ = SUCCEEDED(*result);
  UpdateTip();
  return running_;
}

void Resident::Stop() {
  if (window_ != nullptr) KillTimer(window_, kKeymapTimer);
  EndWizardWait();
  if (running_) library_.UnInit();
  running_ = false;
  lirc_.Stop();
  if (icon_) icon_->Remove();
}

void Resident::OnRemoteKey(uint8_t key) {
  // Keys the library posted before a pause are not the user's any more.
  if (!running_) return;
  // The line first: it never waits, and the key press may.
  dispatcher_.Dispatch(key, lirc_.OnKey(key));
  ++received_;
  if (options_.count && received_ >= *options_.count) AppWindow::RequestStop(window_);
}

void Resident::OnCommand(unsigned command) {
  switch (command) {
    case kCommandPauseResume:
      paused_ = !paused_;
      if (paused_) {
        Pause();
      } else {
        Resume();
      }
      UpdateTip();
      return;
    case kCommandLearn:
      StartWizard();
      return;
    case kCommandOpenKeymap:
      OpenKeymap();
      return;
    case kCommandStartWithWindows:
      ToggleRunEntry();
      return;
    default:
      return;
  }
}

void Resident::OnTrayIcon(UINT mouseMessage) {
  if (mouseMessage != WM_RBUTTONUP && mouseMessage != WM_LBUTTONUP && mouseMessage != WM_CONTEXTMENU) {
    return;
  }
  ShowTrayMenu(window_, TrayMenuState{paused_, RunEntryExists()});
}

void Resident::OnTaskbarCreated() {
  if (icon_) icon_->Show();
}

void Resident::OnTimer(UINT_PTR id) {
  if (id != kKeymapTimer) return;
  if (keymap_.Refresh()) {
    ApplyKeymap();
  } else if (lirc_.ClientsChanged()) {
    UpdateTip();
  }
}

void Resident::OnChildEnded() {
  EndWizardWait();
  if (keymap_.Refresh()) ApplyKeymap();
  if (!paused_) Resume();
  UpdateTip();
}

void Resident::OnEndSession() {
  Stop();
  AppWindow::RequestStop(window_);
}

void Resident::ApplyKeymap() {
  dispatcher_.UseKeymap(keymap_.Usable());
  for (const std::string& problem : keymap_.Problems()) Report("rckeys: " + problem);
  if (icon_ && !keymap_.Problems().empty()) {
    icon_->Notify(L"rckeys: no keys are sent", WideFromUtf8(keymap_.Problems().front()));
  }
  LircService::Applied lirc = lirc_.Apply(keymap_.Lirc());
  for (const std::string* told : {&lirc.problem, &lirc.opened}) {
    if (told->empty()) continue;
    Report("rckeys: " + *told);
    if (icon_) icon_->Notify(L"rckeys: LIRC server", WideFromUtf8(*told));
  }
  lirc_.ClientsChanged();
  UpdateTip();
}

void Resident::Pause() {
  if (!running_) return;
  library_.UnInit();
  running_ = false;
}

bool Resident::Resume() {
  if (running_ || wizard_ != nullptr) return running_;
  HRESULT result = library_.Init(window_);
  running_ = SUCCEEDED(result);
  if (!running_) {
    library_.UnInit();
    Report("rckeys: InitRemoteControl failed: " + DescribeStartFailure(result));
  }
  return running_;
}

void Resident::StartWizard() {
  if (wizard_ != nullptr) return;
  // The wizard takes the remote control while it runs.
  Pause();
  std::string arguments = "--learn " + QuoteCommandLineArgument(keymap_.Path());
  if (std::string replay = ReplayArguments(options_, Replay{false, true}); !replay.empty()) {
    arguments += " " + replay;
  }
  std::wstring commandLine = RunEntryCommand(arguments);
  std::wstring program = commandLine.substr(1, commandLine.find(L'"', 1) - 1);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  // No standard handles of this process's: the wizard's streams are its new console's.
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                      CREATE_NEW_CONSOLE, nullptr, nullptr, &startup, &process)) {
    Report("rckeys: cannot start the wizard: " + SystemErrorText(GetLastError()));
    if (!paused_) Resume();
    return;
  }
  CloseHandle(process.hThread);
  wizard_ = process.hProcess;
  if (!RegisterWaitForSingleObject(&wizardWait_, wizard_, &WizardEnded, window_, INFINITE,
                                   WT_EXECUTEONLYONCE)) {
    wizardWait_ = nullptr;
  }
  UpdateTip();
}

void Resident::EndWizardWait() {
  // Waits for a callback that runs now, so that none comes after.
  if (wizardWait_ != nullptr) UnregisterWaitEx(wizardWait_, INVALID_HANDLE_VALUE);
  wizardWait_ = nullptr;
  if (wizard_ != nullptr) CloseHandle(wizard_);
  wizard_ = nullptr;
}

void Resident::OpenKeymap() {
  const std::wstring path = WideFromUtf8(keymap_.Path());
  SHELLEXECUTEINFOW execute = {};
  execute.cbSize = sizeof(execute);
  // The handler for INI files, whatever the file's own name ends in.
  execute.fMask = SEE_MASK_NOASYNC | SEE_MASK_CLASSNAME;
  execute.lpClass = L".ini";
  execute.hwnd = window_;
  execute.lpVerb = L"open";
  execute.lpFile = path.c_str();
  execute.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&execute)) {
    Report("rckeys: cannot open " + keymap_.Path() + ": " + SystemErrorText(GetLastError()));
  }
}

void Resident::ToggleRunEntry() {
  bool done = RunEntryExists()
                  ? RemoveRunEntry()
                  : WriteRunEntry(RunEntryCommand(ReplayArguments(options_, Replay{true, false})));
  if (!done) Report("rckeys: cannot change the Run entry: " + SystemErrorText(GetLastError()));
}

void Resident::Report(const std::string& problem) {
  if (errors_ == nullptr) return;
  std::fputs((problem + "\n").c_str(), errors_);
  std::fflush(errors_);
}

void Resident::UpdateTip() {
  if (!icon_) return;
  std::wstring state = wizard_ != nullptr            ? L"learning"
                       : keymap_.Usable() == nullptr ? L"the keymap has problems"
                       : paused_ || !running_         ? L"paused"
                                                      : L"on";
  std::wstring tip = L"rckeys: remote keys " + state;
  if (std::string lirc = lirc_.Status(); !lirc.empty()) tip += L"\n" + WideFromUtf8(lirc);
  icon_->SetTip(tip);
}
