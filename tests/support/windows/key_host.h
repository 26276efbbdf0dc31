// SPDX-License-Identifier: MIT
// KeyHost: a host application's window. It collects every WM_REMOTE_KEY posted to it and pumps
// the whole thread's messages (message_pump.h), the library's hidden window included.
//
// Ownership: owns its message-only window. Thread affinity: one thread, the one that calls the
// library's exports.
#ifndef QUORLIN_TESTS_SUPPORT_WINDOWS_KEY_HOST_H
#define QUORLIN_TESTS_SUPPORT_WINDOWS_KEY_HOST_H

#include <windows.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "unique_any.h"

struct ReceivedKey {
  uint8_t key;
  WPARAM wParam;
  LPARAM lParam;
  ULONGLONG tick;   // GetTickCount64 at dispatch
  DWORD postedAt;   // GetMessageTime: when the library posted it
};

class KeyHost {
 public:
  KeyHost();
  ~KeyHost();
  KeyHost(const KeyHost&) = delete;
  KeyHost& operator=(const KeyHost&) = delete;

  HWND Handle() const { return window_.get(); }
  const std::vector<ReceivedKey>& Received() const { return received_; }
  std::vector<uint8_t> Keys() const;
  void Clear() { received_.clear(); }
  // Dispatches the keys waiting in this thread's queue for the window, and nothing else, and
  // hands over every key received so far, which are then forgotten.
  std::vector<ReceivedKey> TakeReceived();
  // Called from the window procedure after each key is recorded, as a host's own handler runs.
  void OnKey(std::function<void(uint8_t)> handler) { onKey_ = std::move(handler); }

  // Pumps this thread's messages until `count` keys in all have arrived or the time is up.
  bool PumpUntilKeys(size_t count, DWORD timeoutMs);
  // Pumps this thread's messages for the whole time.
  void PumpFor(DWORD milliseconds);
  // Posts a mark behind whatever is queued for this thread so far. Posted messages keep their
  // order, so a key dispatched after the mark was posted after this call.
  void Mark();
  bool Marked() const { return marked_; }
  // Keys dispatched before the mark.
  size_t KeysBeforeMark() const { return keysBeforeMark_; }
  // Pumps this thread's messages until the mark is dispatched or the time is up.
  bool PumpUntilMarked(DWORD timeoutMs);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  win32::unique_hwnd window_;
  std::vector<ReceivedKey> received_;
  std::function<void(uint8_t)> onKey_;
  bool marked_ = false;
  size_t keysBeforeMark_ = 0;
};

#endif
