// SPDX-License-Identifier: MIT
// NotificationWatch: when each sample notification reaches the library's window on this thread,
// when the window procedure returns from it, and when the host's loop takes each WM_REMOTE_KEY
// from the queue, on the performance counter. Three thread hooks see this without any change to
// the library: WH_CALLWNDPROC runs before the window procedure of a sent message, WH_CALLWNDPROCRET
// after it, and WH_GETMESSAGE as GetMessage or PeekMessage removes a posted one.
//
// The notification is recognised by its number, the dump filter's registered window message, so
// a host that builds its own graph on the same thread is watched alike.
//
// Ownership: owns its hooks, removed by the destructor; at most one watch per process. Thread
// affinity: the thread that creates it, which must be the one that calls InitRemoteControl.
#ifndef QUORLIN_TESTS_E2E_NOTIFICATION_WATCH_H
#define QUORLIN_TESTS_E2E_NOTIFICATION_WATCH_H

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

struct WatchedNotification {
  LONGLONG delivered = 0;  // counter as the window procedure is about to run
  LONGLONG returned = 0;   // counter as it has returned; 0 while it runs
  LPARAM length = 0;       // the notification's lParam, the buffer's byte count
};

struct WatchedKey {
  LONGLONG taken = 0;  // counter as the host's loop removes it from the queue
  uint8_t key = 0;
};

class NotificationWatch {
 public:
  // Room for this many records of each kind is taken up front, so recording allocates nothing
  // until it is used up.
  explicit NotificationWatch(size_t capacity = 4096);
  ~NotificationWatch();
  NotificationWatch(const NotificationWatch&) = delete;
  NotificationWatch& operator=(const NotificationWatch&) = delete;

  bool Installed() const { return callWndProc_ != nullptr && callWndProcRet_ != nullptr && getMessage_ != nullptr; }
  UINT NotifyMessage() const { return notifyMessage_; }
  const std::vector<WatchedNotification>& Notifications() const { return notifications_; }
  const std::vector<WatchedKey>& Keys() const { return keys_; }
  // Forgets what was recorded; the room stays.
  void Clear();

  static double Milliseconds(LONGLONG ticks);

 private:
  static LRESULT CALLBACK BeforeWindowProc(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK AfterWindowProc(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK MessageTaken(int code, WPARAM wParam, LPARAM lParam);

  UINT notifyMessage_ = 0;
  HHOOK callWndProc_ = nullptr;
  HHOOK callWndProcRet_ = nullptr;
  HHOOK getMessage_ = nullptr;
  std::vector<WatchedNotification> notifications_;
  std::vector<WatchedKey> keys_;
  // Notifications whose window procedure has not returned; sent messages may nest.
  std::vector<size_t> open_;
};

// Counter now.
LONGLONG WatchClock();

#endif
