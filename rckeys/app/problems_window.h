// SPDX-License-Identifier: MIT
// ProblemsWindow: the keymap's problems, from the notification-area menu or its balloon. It
// names the keymap's path once, lists each problem by its line, and offers Open keymap (the
// user's editor) and Close. Its sizes and font follow its DPI, and change with it. It takes the
// keyboard as a dialog does: Enter is Open keymap, Esc is Close.
//
// Whoever sends its window WM_COMMAND with a control's id (BN_CLICKED) works it as a click does;
// WM_CLOSE closes it.
//
// Ownership: owns its window, which the destructor destroys; the owner window is borrowed and
// outlives it. Thread affinity: the owner window's thread.
#ifndef QUORLIN_RCKEYS_APP_PROBLEMS_WINDOW_H
#define QUORLIN_RCKEYS_APP_PROBLEMS_WINDOW_H

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "window_layout.h"

#define RCKEYS_PROBLEMS_WINDOW_CLASS L"QuorlinRcKeysProblemsWnd"
enum ProblemsControl : int {
  kProblemsPath = 301,   // "Keymap: PATH"
  kProblemsList = 302,   // "Line 2: unknown key name "VK_UPP"", one a row
  kProblemsOpen = 303,   // Open keymap
  kProblemsClose = 304,
};

// A problem as the list shows it: "Line N: what" for "PATH:N: what", "what" for "PATH: what".
std::wstring ProblemRow(const std::string& problem, const std::string& path);

class ProblemsWindow {
 public:
  // Shows the window for the keymap at path (UTF-8, full) and its problems ("PATH:LINE: what",
  // as KeymapSource gives them). When it is destroyed, the owner gets AppWindow's child-ended
  // notification.
  ProblemsWindow(HWND owner, std::string path, const std::vector<std::string>& problems);
  ~ProblemsWindow();
  ProblemsWindow(const ProblemsWindow&) = delete;
  ProblemsWindow& operator=(const ProblemsWindow&) = delete;

  HWND Handle() const { return window_; }
  bool Open() const { return window_ != nullptr; }
  // The keymap's problems now; the window comes to the front.
  void Show(const std::vector<std::string>& problems);
  // The same, left where it is: the keymap was read again.
  void Update(const std::vector<std::string>& problems);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Layout();

  HWND owner_;
  std::string path_;
  HWND window_ = nullptr;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  unique_hfont font_;
  std::unique_ptr<DialogKeyboard> keyboard_;
};

#endif
