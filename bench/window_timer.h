// SPDX-License-Identifier: MIT
// WindowTimer: times the notification path at the windows themselves, on the performance counter,
// by subclassing them (SetWindowLongPtr with GWLP_WNDPROC): when a notification enters the
// library's window procedure and when it returns, and when WM_REMOTE_KEY enters the host window's
// procedure. A subclass procedure is a plain call before and after the original one, so the
// figures carry none of the cost that message hooks add to every message under Wine.
//
// Ownership: restores every window procedure it replaced when destroyed or told to forget a window
// (a window must be released before it is destroyed). At most one timer per process. Thread
// affinity: the thread that owns the windows.
#ifndef QUORLIN_BENCH_WINDOW_TIMER_H
#define QUORLIN_BENCH_WINDOW_TIMER_H

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

struct TimedNotification {
  LONGLONG entered = 0;
  LONGLONG returned = 0;  // 0 while the procedure runs
};

struct TimedKey {
  LONGLONG received = 0;
  uint8_t key = 0;
};

class WindowTimer {
 public:
  WindowTimer(UINT notifyMessage, size_t capacity);
  ~WindowTimer();
  WindowTimer(const WindowTimer&) = delete;
  WindowTimer& operator=(const WindowTimer&) = delete;

  // The window that takes the notifications, and the host window that takes the keys.
  bool TimeNotifications(HWND window);
  bool TimeKeys(HWND host);
  // Puts a window's own procedure back.
  void Release(HWND window);
  void Clear();

  const std::vector<TimedNotification>& Notifications() const { return notifications_; }
  const std::vector<TimedKey>& Keys() const { return keys_; }

 private:
  struct Subclassed {
    HWND window;
    WNDPROC original;
    bool unicode;
  };

  bool Subclass(HWND window);
  const Subclassed* Find(HWND window) const;
  static LRESULT CALLBACK TimedProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  UINT notifyMessage_;
  HWND notifyWindow_ = nullptr;
  HWND host_ = nullptr;
  std::vector<Subclassed> windows_;
  std::vector<TimedNotification> notifications_;
  std::vector<TimedKey> keys_;
};

#endif
