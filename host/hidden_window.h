// SPDX-License-Identifier: MIT
// HiddenWindow: a host program's own window, never shown, that receives WM_REMOTE_KEY and what
// the program posts to itself. Every message but the stop request goes to the handler.
//
// Ownership: owns its window, which the destructor destroys; its class stays registered for the
// process, and a second window of the same class finds it in place. The handler is borrowed and
// must outlive the window.
//
// Thread affinity: created, pumped and destroyed on one thread, the thread that calls the
// library's exports. RequestStop alone may be called from any thread, and from a console control
// handler.
#ifndef QUORLIN_HOST_HIDDEN_WINDOW_H
#define QUORLIN_HOST_HIDDEN_WINDOW_H

#include <windows.h>

class HiddenWindowHandler {
 public:
  // True when the message was handled, with *result its answer; false leaves it to
  // DefWindowProcW.
  virtual bool OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                               LRESULT* result) = 0;

 protected:
  ~HiddenWindowHandler() = default;
};

class HiddenWindow {
 public:
  // The window's class name, title, styles and parent (HWND_MESSAGE for a message-only window).
  struct Shape {
    const wchar_t* className;
    const wchar_t* title;
    DWORD exStyle;
    DWORD style;
    HWND parent;
  };
  // The message RequestStop posts; a program's own messages start above it.
  static constexpr UINT kStopMessage = WM_APP + 1;

  HiddenWindow(const Shape& shape, HiddenWindowHandler& handler);
  ~HiddenWindow();
  HiddenWindow(const HiddenWindow&) = delete;
  HiddenWindow& operator=(const HiddenWindow&) = delete;

  // Null when the window could not be created; GetLastError tells why.
  HWND Handle() const { return window_; }
  // Makes the owning thread's message loop end: WM_QUIT once the request is dispatched.
  static void RequestStop(HWND window);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HiddenWindowHandler& handler_;
  HWND window_ = nullptr;
};

#endif
