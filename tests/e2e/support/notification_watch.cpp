// SPDX-License-Identifier: MIT
#include "notification_watch.h"

#include <QuorlinPCIRC.h>

namespace {

// The dump filter's registered message, the same for every dump filter in the session.
const wchar_t kDumpSampleMessageName[] = L"QuorlinDumpSample";

// Hook procedures receive no user pointer, so they find the active watch here. Only one watch can
// be active at a time.
NotificationWatch* g_watch = nullptr;

LONGLONG CounterFrequency() {
  static const LONGLONG frequency = [] {
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    return value.QuadPart;
  }();
  return frequency;
}

}  // namespace

LONGLONG WatchClock() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

NotificationWatch::NotificationWatch(size_t capacity)
    : notifyMessage_(RegisterWindowMessageW(kDumpSampleMessageName)) {
  // Room is reserved up front so that, up to the capacity, recording inside the hooks does not
  // allocate and distort the times being measured.
  notifications_.reserve(capacity);
  keys_.reserve(capacity);
  open_.reserve(16);
  // Fills the cached frequency now, ahead of any measurement.
  CounterFrequency();
  // A second watch, or one without a message number, installs no hooks and so records nothing.
  if (g_watch != nullptr || notifyMessage_ == 0) return;
  g_watch = this;
  // The hooks are bound to the constructing thread, so only windows and message loops of that
  // thread are observed.
  const DWORD thread = GetCurrentThreadId();
  callWndProc_ = SetWindowsHookExW(WH_CALLWNDPROC, &BeforeWindowProc, nullptr, thread);
  callWndProcRet_ = SetWindowsHookExW(WH_CALLWNDPROCRET, &AfterWindowProc, nullptr, thread);
  getMessage_ = SetWindowsHookExW(WH_GETMESSAGE, &MessageTaken, nullptr, thread);
}

NotificationWatch::~NotificationWatch() {
  if (callWndProc_ != nullptr) UnhookWindowsHookEx(callWndProc_);
  if (callWndProcRet_ != nullptr) UnhookWindowsHookEx(callWndProcRet_);
  if (getMessage_ != nullptr) UnhookWindowsHookEx(getMessage_);
  // A watch that never became active must not clear the pointer of the one that is.
  if (g_watch == this) g_watch = nullptr;
}

void NotificationWatch::Clear() {
  notifications_.clear();
  keys_.clear();
  // open_ holds indexes into notifications_, so the two must be emptied together. A notification
  // still in progress then returns to an empty stack and is ignored.
  open_.clear();
}

// At a frequency of 10,000,000 ticks a second, 25,000 ticks are 2.5 ms.
double NotificationWatch::Milliseconds(LONGLONG ticks) {
  return static_cast<double>(ticks) * 1000.0 / static_cast<double>(CounterFrequency());
}

LRESULT CALLBACK NotificationWatch::BeforeWindowProc(int code, WPARAM wParam, LPARAM lParam) {
  // The time is taken first, before the bookkeeping below can add to it.
  const LONGLONG now = WatchClock();
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
  NotificationWatch* self = g_watch;
  if (code == HC_ACTION && self != nullptr && message->message == self->notifyMessage_) {
    // The size before the push is the index of the entry about to be added. Its return time stays
    // 0 until AfterWindowProc fills it in.
    self->open_.push_back(self->notifications_.size());
    self->notifications_.push_back({now, 0, message->lParam});
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK NotificationWatch::AfterWindowProc(int code, WPARAM wParam, LPARAM lParam) {
  const LONGLONG now = WatchClock();
  const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  NotificationWatch* self = g_watch;
  if (code == HC_ACTION && self != nullptr && message->message == self->notifyMessage_ &&
      !self->open_.empty()) {
    // Nested notifications return in reverse order, so the last one opened is closed first: with
    // indexes 0 and 1 open, this return belongs to 1.
    self->notifications_[self->open_.back()].returned = now;
    self->open_.pop_back();
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK NotificationWatch::MessageTaken(int code, WPARAM wParam, LPARAM lParam) {
  const LONGLONG now = WatchClock();
  const auto* message = reinterpret_cast<const MSG*>(lParam);
  NotificationWatch* self = g_watch;
  // The hook also runs for a peek that leaves the message in the queue. Counting removals alone
  // keeps one key from being recorded twice.
  if (code == HC_ACTION && wParam == PM_REMOVE && self != nullptr &&
      message->message == WM_REMOTE_KEY) {
    self->keys_.push_back({now, static_cast<uint8_t>(message->lParam & 0xFF)});
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
