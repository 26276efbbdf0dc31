// SPDX-License-Identifier: MIT
// AppWindow: rckeys' hidden top-level window. It is the host window that receives
// WM_REMOTE_KEY, the notification-area icon's owner and the target of its menu's commands, and
// it hears the end of the user's session, which a message-only window would not.
//
// Ownership: owns its window, which the destructor destroys. The handler is borrowed and must
// outlive the window.
//
// Thread affinity: created, pumped and destroyed on one thread, the thread that calls the
// library's exports. RequestStop and the Post functions alone may be called from any thread.
#ifndef QUORLIN_RCKEYS_APP_APP_WINDOW_H
#define QUORLIN_RCKEYS_APP_APP_WINDOW_H

#include <windows.h>

#include <cstdint>

#include "hidden_window.h"

class AppWindowHandler {
 public:
  virtual void OnRemoteKey(uint8_t key) = 0;
  virtual void OnCommand(unsigned) {}
  virtual void OnTrayIcon(UINT /*mouseMessage*/) {}
  virtual void OnTaskbarCreated() {}
  virtual void OnTimer(UINT_PTR /*id*/) {}
  virtual void OnInputReady() {}
  virtual void OnChildEnded() {}
  // A device was added or the registry's COM classes changed: a receiver may have appeared.
  virtual void OnDevicesChanged() {}
  // A second start of rckeys asks this one to show itself.
  virtual void OnShowRequest() {}
  // Another rckeys process of the session asks for the card until it ends; true once this one
  // has released it.
  virtual bool OnLendCard(DWORD /*processId*/) { return true; }
  // The session ends: the process may be ended as soon as this returns.
  virtual void OnEndSession() {}

 protected:
  ~AppWindowHandler() = default;
};

class AppWindow : private HiddenWindowHandler {
 public:
  // The callback message of the notification-area icon.
  static constexpr UINT kTrayMessage = HiddenWindow::kStopMessage + 1;
  // Posted, from any thread, for OnDevicesChanged.
  static constexpr UINT kDevicesChangedMessage = kTrayMessage + 3;

  explicit AppWindow(AppWindowHandler& handler);
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  // Null when the window could not be created.
  HWND Handle() const { return window_.Handle(); }
  // Makes the owning thread's message loop end: WM_QUIT once the request is dispatched.
  static void RequestStop(HWND window) { HiddenWindow::RequestStop(window); }
  // OnInputReady and OnChildEnded, on the window's thread.
  static void PostInputReady(HWND window);
  static void PostChildEnded(HWND window);

 private:
  bool OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                       LRESULT* result) override;

  AppWindowHandler& handler_;
  HiddenWindow window_;
};

#endif
