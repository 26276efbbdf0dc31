// SPDX-License-Identifier: MIT
// Resident: rckeys while it runs on, in the notification area or in a console: remote control
// started for its window, each key dispatched through the keymap, the keymap read again when
// its file changes, and the menu's commands (pause and resume, Learn, the keymap file, the
// Run entry).
//
// Learn… opens its window, which takes the keys while it is open. Another rckeys process of the
// session (--learn, --dry-run) may borrow the card: remote control stops until every borrower
// has ended.
//
// In the notification area, a receiver that is not there is a state: rckeys says once what is
// missing, shows it on its icon and tip, and starts remote control by itself when the receiver
// appears (a device added, the registry's COM classes changed, or a slow retry).
//
// Ownership: borrows everything it is given, which must outlive it; owns the icon, the Learn
// and problems windows and the borrowers' process handles and waits. Thread affinity: the window's thread, which pumps its messages.
#ifndef QUORLIN_RCKEYS_APP_RESIDENT_H
#define QUORLIN_RCKEYS_APP_RESIDENT_H

#include <windows.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_window.h"
#include "check_window.h"
#include "key_dispatcher.h"
#include "learn_window.h"
#include "keymap_source.h"
#include "lirc_service.h"
#include "options.h"
#include "problems_window.h"
#include "receiver_presence.h"
#include "receiver_watch.h"
#include "remote_control_library.h"
#include "tray_icon.h"

class Resident : public AppWindowHandler {
 public:
  // errors, if not null, takes what goes wrong; the icon shows it too.
  Resident(const RckeysOptions& options, KeymapSource& keymap, KeyDispatcher& dispatcher,
           RemoteControlLibrary& library, std::FILE* errors);
  ~Resident();
  Resident(const Resident&) = delete;
  Resident& operator=(const Resident&) = delete;

  // Starts remote control for window, the AppWindow this object handles. False, with the
  // library's result in *result, when InitRemoteControl failed in a console mode; in the
  // notification area a failed start waits for the receiver instead.
  bool Start(HWND window, HRESULT* result);
  // Stops remote control; harmless twice.
  void Stop();
  uint32_t KeysReceived() const { return received_; }

  void OnRemoteKey(uint8_t key) override;
  void OnCommand(unsigned command) override;
  void OnTrayIcon(UINT mouseMessage) override;
  void OnTaskbarCreated() override;
  void OnTimer(UINT_PTR id) override;
  void OnChildEnded() override;
  void OnEndSession() override;
  void OnShowRequest() override;
  void OnDevicesChanged() override;
  bool OnLendCard(DWORD processId) override;

 private:
  void ApplyKeymap();
  // Remote control did not start: why, said once for each reason, and the watch for a receiver.
  void WaitForReceiver(HRESULT failure);
  void TryAgain();
  // What a balloon tells of, which a click on it follows up.
  enum class Balloon { kInformation, kWarning, kProblems, kNoReceiver };
  void Notify(const std::wstring& title, const std::wstring& text, Balloon balloon);
  void Pause();
  bool Resume();
  void OpenLearnWindow();
  // Remote control stays stopped while the check window is open: the check runs the library.
  void OpenCheckWindow();
  // Remote control stays stopped until process, whose handle this takes, has ended.
  void Lend(HANDLE process);
  // Forgets the borrowers that ended; every one with all.
  void EndLoans(bool all);
  void OpenKeymap();
  void ToggleRunEntry();
  void ShowProblems();
  std::wstring ProblemCount() const;
  void Report(const std::string& problem);
  void UpdateTip();

  const RckeysOptions& options_;
  KeymapSource& keymap_;
  KeyDispatcher& dispatcher_;
  RemoteControlLibrary& library_;
  std::FILE* errors_;
  HWND window_ = nullptr;
  std::unique_ptr<TrayIcon> icon_;
  LircService lirc_;
  bool running_ = false;  // remote control started
  bool paused_ = false;   // by the user
  uint32_t received_ = 0;
  struct Borrower {
    HANDLE process = nullptr;
    HANDLE wait = nullptr;  // the thread pool's wait for its end
  };
  std::vector<Borrower> borrowers_;
  std::unique_ptr<LearnWindow> learn_;  // while Learn… is open, or its result shown
  std::unique_ptr<CheckWindow> check_;  // while Check the receiver… is open
  std::unique_ptr<ProblemsWindow> problems_;  // while the keymap's problems are shown
  // While the receiver is missing: what the owner was told last, and the watch for it.
  bool waiting_ = false;
  std::optional<MissingPiece> told_;
  std::wstring waitingTip_;
  std::unique_ptr<ReceiverWatch> watch_;
  Balloon balloon_ = Balloon::kInformation;  // the last one shown
};

#endif
