// SPDX-License-Identifier: MIT
#include "resident.h"

#include <shellapi.h>

#include "keymap_editor.h"
#include "menu_commands.h"
#include "run_entry.h"
#include "start_failure.h"
#include "wide_text.h"

namespace {

constexpr UINT_PTR kKeymapTimer = 1;
constexpr UINT kKeymapPollMs = 1000;
// While the receiver is missing: a look once a burst of changes has settled, and a slow retry
// for a receiver that comes without either.
constexpr UINT_PTR kReceiverSettleTimer = 2;
constexpr UINT kReceiverSettleMs = 1000;
constexpr UINT_PTR kReceiverRetryTimer = 3;
constexpr UINT kReceiverRetryMs = 60000;

// Runs on a thread-pool thread, so it only posts. Ending the loan here would deadlock, because
// EndLoans waits for this callback to return.
void CALLBACK BorrowerEnded(void* window, BOOLEAN /*timedOut*/) {
  AppWindow::PostChildEnded(static_cast<HWND>(window));
}

}  // namespace

Resident::Resident(const RckeysOptions& options, KeymapSource& keymap, KeyDispatcher& dispatcher,
                   RemoteControlLibrary& library, std::FILE* errors)
    : options_(options), keymap_(keymap), dispatcher_(dispatcher), library_(library), errors_(errors) {}

// The vector would drop the borrowers' raw handles without closing them, and a wait could still
// call back; Stop ends both.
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
  if (!running_ && options_.mode == RckeysMode::kTray) {
    WaitForReceiver(*result);
    return true;
  }
  UpdateTip();
  return running_;
}

void Resident::Stop() {
  if (window_ != nullptr) {
    for (UINT_PTR timer : {kKeymapTimer, kReceiverSettleTimer, kReceiverRetryTimer}) KillTimer(window_, timer);
  }
  watch_.reset();
  waiting_ = false;
  EndLoans(true);
  if (running_) library_.UnInit();
  running_ = false;
  lirc_.Stop();
  if (icon_) icon_->Remove();
}

void Resident::OnRemoteKey(uint8_t key) {
  // Keys the library posted before a pause are not the user's any more.
  if (!running_) return;
  if (learn_ && learn_->Open()) {
    learn_->OnRemoteKey(key);
    return;
  }
  // The line first: it never waits, and the key press may.
  dispatcher_.Dispatch(key, lirc_.OnKey(key));
  ++received_;
  // Keys that went to the Learn window are not counted. With --count 3 the third dispatched key
  // asks for the stop.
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
      OpenLearnWindow();
      return;
    case kCommandOpenKeymap:
      OpenKeymap();
      return;
    case kCommandStartWithWindows:
      ToggleRunEntry();
      return;
    case kCommandShowProblems:
      ShowProblems();
      return;
    case kCommandCheckReceiver:
      OpenCheckWindow();
      return;
    default:
      return;
  }
}

void Resident::OnTrayIcon(UINT mouseMessage) {
  if (mouseMessage == NIN_BALLOONUSERCLICK) {
    // The keymap's problems open their window, a missing receiver the receiver check.
    if (balloon_ == Balloon::kProblems) ShowProblems();
    if (balloon_ == Balloon::kNoReceiver) OpenCheckWindow();
    return;
  }
  if (mouseMessage != WM_RBUTTONUP && mouseMessage != WM_LBUTTONUP && mouseMessage != WM_CONTEXTMENU) {
    return;
  }
  ShowTrayMenu(window_, TrayMenuState{paused_, RunEntryStartsThisCopy(), keymap_.Problems().size()});
}

void Resident::OnTaskbarCreated() {
  // This also brings in an icon that the taskbar was not ready to take at Start.
  if (icon_) icon_->Show();
}

void Resident::OnTimer(UINT_PTR id) {
  if (id == kReceiverSettleTimer || id == kReceiverRetryTimer) {
    KillTimer(window_, kReceiverSettleTimer);
    TryAgain();
    return;
  }
  if (id != kKeymapTimer) return;
  if (keymap_.Refresh()) {
    ApplyKeymap();
  } else if (lirc_.ClientsChanged()) {
    UpdateTip();
  }
}

void Resident::OnChildEnded() {
  if (check_ && !check_->Open()) check_.reset();
  if (problems_ && !problems_->Open()) problems_.reset();
  if (learn_ && !learn_->Open()) {
    learn_.reset();
    if (keymap_.Refresh()) ApplyKeymap();
    if (paused_) Pause();
  }
  EndLoans(false);
  if (borrowers_.empty()) {
    if (keymap_.Refresh()) ApplyKeymap();
    if (!paused_) Resume();
  }
  UpdateTip();
}

void Resident::OnEndSession() {
  Stop();
  AppWindow::RequestStop(window_);
}

void Resident::OnShowRequest() {
  // The balloon points at the icon; a menu opened unasked would hold this thread in its loop.
  Notify(L"rckeys is already running", L"Its menu is on this icon.", Balloon::kInformation);
}

void Resident::OnDevicesChanged() {
  if (!waiting_) return;
  if (watch_) watch_->Rearm();
  // Each change of a burst puts the look off again.
  SetTimer(window_, kReceiverSettleTimer, kReceiverSettleMs, nullptr);
}

void Resident::WaitForReceiver(HRESULT failure) {
  running_ = false;
  library_.UnInit();
  const MissingPiece piece = FindMissingPiece();
  const MissingPieceText text = DescribeMissingPiece(piece, failure);
  if (!told_ || *told_ != piece) {
    told_ = piece;
    std::wstring line = text.text;
    for (wchar_t& c : line) c = c == L'\n' ? L' ' : c;
    Report(Utf8FromWide(L"rckeys: " + line));
    Notify(text.title, text.text, Balloon::kNoReceiver);
  }
  waitingTip_ = text.tip;
  if (!waiting_) {
    waiting_ = true;
    if (icon_) icon_->SetUnavailable(true);
    if (!watch_) watch_ = std::make_unique<ReceiverWatch>(window_, AppWindow::kDevicesChangedMessage);
    SetTimer(window_, kReceiverRetryTimer, kReceiverRetryMs, nullptr);
  }
  UpdateTip();
}

void Resident::TryAgain() {
  // The Learn window takes the keys while it is open, paused by the user or not.
  const bool learning = learn_ && learn_->Open();
  // The receiver check has the library to itself while its window is open.
  const bool checking = check_ && check_->Open();
  if (!waiting_ || (paused_ && !learning) || !borrowers_.empty() || checking) return;
  HRESULT result = library_.Init(window_);
  if (FAILED(result)) {
    WaitForReceiver(result);
    return;
  }
  running_ = true;
  waiting_ = false;
  told_.reset();
  watch_.reset();
  KillTimer(window_, kReceiverRetryTimer);
  if (icon_) icon_->SetUnavailable(false);
  Report("rckeys: the receiver is there; the remote control's keys are on");
  Notify(L"rckeys: remote control on", L"The receiver is there: the remote control's keys reach your programs.",
         Balloon::kInformation);
  UpdateTip();
}

void Resident::Notify(const std::wstring& title, const std::wstring& text, Balloon balloon) {
  if (!icon_) return;
  balloon_ = balloon;
  icon_->Notify(title, text, balloon != Balloon::kInformation);
}

bool Resident::OnLendCard(DWORD processId) {
  // Waiting needs no more than SYNCHRONIZE. The open handle stands for this very process, while
  // its id could be reused after it ends.
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
  if (process == nullptr) return false;
  Lend(process);
  return true;
}

void Resident::ApplyKeymap() {
  dispatcher_.UseKeymap(keymap_.Usable());
  if (problems_) problems_->Update(keymap_.Problems());
  for (const std::string& problem : keymap_.Problems()) Report("rckeys: " + problem);
  if (!keymap_.Problems().empty()) {
    Notify(L"rckeys: " + ProblemCount() + L"; no keys are sent",
           WideFromUtf8(keymap_.Problems().front()) + L"\nClick here to see " +
               (keymap_.Problems().size() > 1 ? L"them all." : L"it."),
           Balloon::kProblems);
  }
  LircService::Applied lirc = lirc_.Apply(keymap_.Lirc());
  for (const std::string* told : {&lirc.problem, &lirc.opened}) {
    if (told->empty()) continue;
    Report("rckeys: " + *told);
    Notify(L"rckeys: LIRC server", WideFromUtf8(*told), Balloon::kWarning);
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
  if (running_ || !borrowers_.empty() || (check_ && check_->Open())) return running_;
  // Waiting for the receiver, the next look starts it.
  if (waiting_) {
    TryAgain();
    return running_;
  }
  HRESULT result = library_.Init(window_);
  running_ = SUCCEEDED(result);
  if (!running_ && options_.mode == RckeysMode::kTray) {
    WaitForReceiver(result);
  } else if (!running_) {
    library_.UnInit();
    Report("rckeys: InitRemoteControl failed: " + DescribeStartFailure(result));
  }
  return running_;
}

void Resident::OpenLearnWindow() {
  if (learn_ && learn_->Open()) {
    SetForegroundWindow(learn_->Handle());
    return;
  }
  learn_ = std::make_unique<LearnWindow>(window_, keymap_.Path());
  if (!learn_->Open()) {
    Report("rckeys: cannot open the Learn window: " + SystemErrorText(GetLastError()));
    learn_.reset();
    UpdateTip();
    return;
  }
  // The window takes the keys while it is open, paused by the user or not.
  Resume();
  UpdateTip();
}

void Resident::OpenCheckWindow() {
  if (check_ && check_->Open()) {
    SetForegroundWindow(check_->Handle());
    return;
  }
  Pause();
  std::string error;
  const std::wstring library = options_.dll.empty() ? DefaultRemoteControlLibraryPath(&error) : WideFromUtf8(options_.dll);
  check_ = std::make_unique<CheckWindow>(window_, library);
  if (!check_->Open()) {
    Report("rckeys: cannot open the check window: " + SystemErrorText(GetLastError()));
    check_.reset();
    if (!paused_) Resume();
  }
  UpdateTip();
}

void Resident::Lend(HANDLE process) {
  Pause();
  Borrower borrower{process, nullptr};
  // An ended process's handle stays signaled, so without WT_EXECUTEONLYONCE the callback would
  // fire again and again.
  if (!RegisterWaitForSingleObject(&borrower.wait, process, &BorrowerEnded, window_, INFINITE,
                                   WT_EXECUTEONLYONCE)) {
    borrower.wait = nullptr;
  }
  // If the process has already ended, the callback may post before this line, but this thread
  // handles the message only after Lend returns, when the borrower is listed.
  borrowers_.push_back(borrower);
  UpdateTip();
}

void Resident::EndLoans(bool all) {
  for (auto it = borrowers_.begin(); it != borrowers_.end();) {
    // A zero timeout only asks whether the process has ended and never blocks the window's thread.
    if (!all && WaitForSingleObject(it->process, 0) != WAIT_OBJECT_0) {
      ++it;
      continue;
    }
    // Waits for a callback that runs now, so that none comes after.
    if (it->wait != nullptr) UnregisterWaitEx(it->wait, INVALID_HANDLE_VALUE);
    // The handle must outlive its wait, so it is closed only after the wait is unregistered.
    CloseHandle(it->process);
    it = borrowers_.erase(it);
  }
}

void Resident::OpenKeymap() {
  if (std::string error; !OpenKeymapInEditor(window_, keymap_.Path(), &error)) {
    Report("rckeys: cannot open " + keymap_.Path() + ": " + error);
  }
}

void Resident::ToggleRunEntry() {
  // Another copy's entry is replaced by this copy's.
  if (RunEntryStartsThisCopy()) {
    if (!RemoveRunEntry()) Report("rckeys: cannot remove the Run entry: " + SystemErrorText(GetLastError()));
    return;
  }
  std::string error;
  std::wstring command = RunEntryCommand(ReplayArguments(options_, Replay{true, false}), &error);
  // The two failures report differently: RunEntryCommand fills error, while WriteRunEntry leaves
  // the reason in GetLastError.
  if (command.empty()) {
    Report("rckeys: cannot write the Run entry: " + error);
  } else if (!WriteRunEntry(command)) {
    Report("rckeys: cannot write the Run entry: " + SystemErrorText(GetLastError()));
  }
}

std::wstring Resident::ProblemCount() const {
  size_t count = keymap_.Problems().size();
  return std::to_wstring(count) + (count == 1 ? L" problem in the keymap" : L" problems in the keymap");
}

void Resident::ShowProblems() {
  if (problems_ && problems_->Open()) {
    problems_->Show(keymap_.Problems());
    return;
  }
  problems_ = std::make_unique<ProblemsWindow>(window_, keymap_.Path(), keymap_.Problems());
  if (!problems_->Open()) {
    Report("rckeys: cannot show the keymap's problems: " + SystemErrorText(GetLastError()));
    problems_.reset();
  }
}

void Resident::Report(const std::string& problem) {
  if (errors_ == nullptr) return;
  std::fputs((problem + "\n").c_str(), errors_);
  // Flushed at once, so that a line sent to a file or pipe does not wait in the buffer.
  std::fflush(errors_);
}

void Resident::UpdateTip() {
  if (!icon_) return;
  std::wstring state = learn_ != nullptr             ? L"learning"
                       : !borrowers_.empty()         ? L"lent to another rckeys"
                       : keymap_.Usable() == nullptr ? L"off, " + ProblemCount()
                       : waiting_ && !paused_        ? L"off, " + waitingTip_
                       : paused_ || !running_         ? L"paused"
                                                      : L"on";
  std::wstring tip = L"rckeys: remote keys " + state;
  if (std::string lirc = lirc_.Status(); !lirc.empty()) tip += L"\n" + WideFromUtf8(lirc);
  icon_->SetTip(tip);
}
