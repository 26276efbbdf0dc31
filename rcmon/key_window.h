// SPDX-License-Identifier: MIT
// KeyWindow: rcmon's own hidden window, the host window that receives WM_REMOTE_KEY.
//
// Ownership: owns its window, which the destructor destroys. The listener is borrowed and must
// outlive the window.
//
// Thread affinity: created, pumped and destroyed on one thread, the thread that calls the
// library's exports. RequestStop alone may be called from any thread.
#ifndef QUORLIN_RCMON_KEY_WINDOW_H
#define QUORLIN_RCMON_KEY_WINDOW_H

#include <windows.h>

#include <cstdint>

class KeyListener {
 public:
  virtual void OnKey(uint8_t key) = 0;

 protected:
  ~KeyListener() = default;
};

class KeyWindow {
 public:
  explicit KeyWindow(KeyListener& listener);
  ~KeyWindow();
  KeyWindow(const KeyWindow&) = delete;
  KeyWindow& operator=(const KeyWindow&) = delete;

  // Null when the window could not be created.
  HWND Handle() const { return window_; }
  // Makes the owning thread's message loop end: WM_QUIT once the request is dispatched.
  // Safe from any thread, and from a console control handler.
  static void RequestStop(HWND window);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  KeyListener& listener_;
  HWND window_ = nullptr;
};

#endif
