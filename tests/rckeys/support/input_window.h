// SPDX-License-Identifier: MIT
// InputWindow: a visible top-level window of the test, put in the foreground, that records
// the key messages and WM_APPCOMMAND it receives ("WM_KEYDOWN 0x26 ctrl", "WM_APPCOMMAND 14"),
// and what a low-level keyboard hook sees of each key event ("down 0x26 injected").
//
// It takes the foreground back whenever it loses it (another test program's console or window
// may take it), until LetGo. One made to wait stays hidden until Hold, or until kHoldMessage is
// posted to it (as another process tells it to).
//
// Ownership: owns its window and the hook. Thread affinity: one thread, which must pump its
// messages for the window and for the hook, the test's.
#ifndef QUORLIN_TESTS_RCKEYS_INPUT_WINDOW_H
#define QUORLIN_TESTS_RCKEYS_INPUT_WINDOW_H

#include <windows.h>

#include <string>
#include <vector>

class InputWindow {
 public:
  enum class Start { kHolding, kWaiting };
  static constexpr wchar_t kClassName[] = L"QuorlinRcKeysTestInput";
  // Posted to the window of another process: it shows itself and holds the foreground from then.
  static constexpr UINT kHoldMessage = WM_APP;

  explicit InputWindow(Start start = Start::kHolding);
  ~InputWindow();
  InputWindow(const InputWindow&) = delete;
  InputWindow& operator=(const InputWindow&) = delete;

  HWND Handle() const { return window_; }
  bool InForeground() const { return window_ != nullptr && GetForegroundWindow() == window_; }
  const std::vector<std::string>& Messages() const { return messages_; }
  const std::vector<std::string>& HookEvents() const { return hookEvents_; }
  // How many WM_KEYUP and WM_SYSKEYUP arrived.
  size_t KeyUps() const { return keyUps_; }
  void Clear();
  // Shows the window, takes the foreground and takes it back whenever it loses it.
  void Hold();
  // Stops taking the foreground back, for another program to have it.
  void LetGo();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK KeyboardHook(int code, WPARAM wParam, LPARAM lParam);

  HWND window_ = nullptr;
  HHOOK hook_ = nullptr;
  std::vector<std::string> messages_;
  std::vector<std::string> hookEvents_;
  size_t keyUps_ = 0;
};

#endif
