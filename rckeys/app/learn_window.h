// SPDX-License-Identifier: MIT
// LearnWindow: Learn… of the notification-area menu, a window of rckeys' own. It lists the
// actions with their buttons (the keymap's, or the one just learned), marks the one asked for,
// shows each key byte as it arrives, and offers Skip, Back, Finish and Cancel; Finish merges what
// was learned into the keymap and shows the result, and the window closes when the user closes it.
// A user who closes it (Cancel, its close box, Alt+F4) with buttons learned and not yet written
// is asked first whether to write them; a WM_CLOSE from anyone else closes it at once and writes
// nothing.
//
// Its sizes, positions and font follow its DPI, and change with it (WM_DPICHANGED). It takes the
// keyboard as a dialog does: Enter clicks the focused button (Skip at first), Esc is Cancel.
//
// Whoever sends its window WM_COMMAND with a control's id (BN_CLICKED) works it as a click does;
// the keys come from its owner, which hands it each key while it is open.
//
// Ownership: owns its window, which the destructor destroys; the owner window is borrowed and
// outlives it. Thread affinity: the owner window's thread.
#ifndef QUORLIN_RCKEYS_APP_LEARN_WINDOW_H
#define QUORLIN_RCKEYS_APP_LEARN_WINDOW_H

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "learn_session.h"
#include "window_layout.h"

// Its window class, and its controls' ids.
#define RCKEYS_LEARN_WINDOW_CLASS L"QuorlinRcKeysLearnWnd"
enum LearnControl : int {
  kLearnList = 201,     // the actions and their buttons; the one asked for is selected
  kLearnAsked = 202,    // "Press the button for Up"
  kLearnKey = 203,      // "Key 0x50", the last key byte that arrived
  kLearnStatus = 204,   // what became of the last answer, and the result at the end
  kLearnSkip = 205,
  kLearnBack = 206,
  kLearnFinish = 207,   // "Close" once the result is shown
  kLearnCancel = 208,
  kLearnPath = 209,     // "Keymap: PATH"
};

class LearnWindow {
 public:
  // Shows the window for the keymap at path (UTF-8, full). When it is destroyed, the owner gets
  // AppWindow's child-ended notification.
  LearnWindow(HWND owner, std::string path);
  ~LearnWindow();
  LearnWindow(const LearnWindow&) = delete;
  LearnWindow& operator=(const LearnWindow&) = delete;

  // Null when the window could not be created, or is closed.
  HWND Handle() const { return window_; }
  bool Open() const { return window_ != nullptr; }
  void OnRemoteKey(uint8_t key);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Create();
  void OnCommand(int control);
  void Answer(uint8_t key);
  void Finish();
  // The user asks to close: false when the user chose to stay.
  bool ConfirmClose();
  void Refresh();
  // Places the controls and sizes the window for dpi_.
  void Layout();
  void OnDpiChanged(UINT dpi, const RECT& suggested);
  void SetText(int control, const std::wstring& text);

  HWND owner_;
  std::string path_;
  HWND window_ = nullptr;
  LearnSession session_;
  std::vector<LearnedBinding> current_;
  bool finished_ = false;
  bool written_ = false;
  bool asking_ = false;          // the question before closing is open
  bool closeRequested_ = false;  // a WM_CLOSE came while it was
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  unique_hfont font_;
  std::unique_ptr<DialogKeyboard> keyboard_;
};

#endif
