// SPDX-License-Identifier: MIT
#include "window_timer.h"

#include <QuorlinPCIRC.h>

#include "notification_watch.h"

namespace {

// Swaps the procedures of chosen windows for TimedProc, which stamps the wanted messages with
// WatchClock and then calls the saved procedure. Windows calls TimedProc without an object, so it
// reaches its timer through g_timer, which a WindowTimer claims if it is free and gives up in its
// destructor. TimeNotifications and TimeKeys enter windows in windows_, where TimedProc finds them
// by handle.
WindowTimer* g_timer = nullptr;

}  // namespace

WindowTimer::WindowTimer(UINT notifyMessage, size_t capacity) : notifyMessage_(notifyMessage) {
  notifications_.reserve(capacity);
  keys_.reserve(capacity);
  windows_.reserve(4);
  if (g_timer == nullptr) g_timer = this;
}

WindowTimer::~WindowTimer() {
  while (!windows_.empty()) Release(windows_.back().window);
  if (g_timer == this) g_timer = nullptr;
}

bool WindowTimer::TimeNotifications(HWND window) {
  if (!Subclass(window)) return false;
  notifyWindow_ = window;
  return true;
}

bool WindowTimer::TimeKeys(HWND host) {
  if (!Subclass(host)) return false;
  host_ = host;
  return true;
}

bool WindowTimer::Subclass(HWND window) {
  // A second entry for a window would save TimedProc as its own original and recurse without end,
  // so one window cannot serve for both notifications and keys.
  if (g_timer != this || window == nullptr || Find(window) != nullptr) return false;
  const bool unicode = IsWindowUnicode(window) != FALSE;
  const LONG_PTR timed = reinterpret_cast<LONG_PTR>(&WindowTimer::TimedProc);
  // The original goes in the table first: the first timed message may come at once.
  windows_.push_back({window, nullptr, unicode});
  const LONG_PTR original = unicode ? SetWindowLongPtrW(window, GWLP_WNDPROC, timed)
                                    : SetWindowLongPtrA(window, GWLP_WNDPROC, timed);
  if (original == 0) {
    windows_.pop_back();
    return false;
  }
  windows_.back().original = reinterpret_cast<WNDPROC>(original);
  return true;
}

void WindowTimer::Release(HWND window) {
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (it->window != window) continue;
    const LONG_PTR original = reinterpret_cast<LONG_PTR>(it->original);
    // A window already destroyed has no procedure to restore, but its entry still goes.
    if (IsWindow(window)) {
      if (it->unicode) {
        SetWindowLongPtrW(window, GWLP_WNDPROC, original);
      } else {
        SetWindowLongPtrA(window, GWLP_WNDPROC, original);
      }
    }
    windows_.erase(it);
    break;
  }
  if (window == notifyWindow_) notifyWindow_ = nullptr;
  if (window == host_) host_ = nullptr;
}

void WindowTimer::Clear() {
  notifications_.clear();
  keys_.clear();
}

const WindowTimer::Subclassed* WindowTimer::Find(HWND window) const {
  for (const Subclassed& subclassed : windows_) {
    if (subclassed.window == window) return &subclassed;
  }
  return nullptr;
}

LRESULT CALLBACK WindowTimer::TimedProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const LONGLONG now = WatchClock();
  WindowTimer* self = g_timer;
  const Subclassed* subclassed = self != nullptr ? self->Find(window) : nullptr;
  // A message that arrives inside SetWindowLongPtr finds its entry with a null original and gets
  // default handling.
  if (subclassed == nullptr || subclassed->original == nullptr) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  // Copied because the original procedure may lead to a call that adds or erases entries in
  // windows_.
  const Subclassed call = *subclassed;
  auto original = [&] {
    return call.unicode ? CallWindowProcW(call.original, window, message, wParam, lParam)
                        : CallWindowProcA(call.original, window, message, wParam, lParam);
  };
  if (window == self->host_ && message == WM_REMOTE_KEY) {
    // Only the low byte is kept: lParam 0x0141 stores 0x41.
    self->keys_.push_back({now, static_cast<uint8_t>(lParam & 0xFF)});
  } else if (window == self->notifyWindow_ && message == self->notifyMessage_) {
    const size_t index = self->notifications_.size();
    // Reached again by index, not by reference: a notification nested in original() may grow the
    // vector and move its elements.
    self->notifications_.push_back({now, 0});
    const LRESULT result = original();
    self->notifications_[index].returned = WatchClock();
    return result;
  }
  return original();
}
