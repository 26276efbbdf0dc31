// Resident: rckeys while it runs on, in the notification area or in a console: remote control
// started for its window, each key dispatched through the keymap, the keymap read again when
// its file changes, and the menu's commands (pause and resume, the wizard, the keymap file, the
// Run entry).
//
// Ownership: borrows everything it is given, which must outlive it; owns the icon and the
// wizard's process handle. Thread affinity: the window's thread, which pumps its messages.
#ifndef QUORLIN_RCKEYS_APP_RESIDENT_H
#define QUORLIN_RCKEYS_APP_RESIDENT_H

#include <windows.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app_window.h"
#include "key_dispatcher.h"
#include "keymap_source.h"
#include "lirc_service.h"
#include "options.h"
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
  // library's result in *result, when InitRemoteControl failed.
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

 private:
  void ApplyKeymap();
  void Pause();
  bool Resume();
  void StartWizard();
  void EndWizardWait();
  void OpenKeymap();
  void ToggleRunEntry();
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
  HANDLE wizard_ = nullptr;      // the wizard's process, while it runs
  HANDLE wizardWait_ = nullptr;  // the thread pool's wait for it
};

#endif
