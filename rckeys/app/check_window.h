// SPDX-License-Identifier: MIT
// CheckWindow: "Check the receiver…" of the notification-area menu. It runs the receiver check
// (host/receiver_check.h) on a thread of its own and shows each link's line as it comes, then
// the result; "Save report…" writes the check's report where the user chooses, and "Check again"
// runs it anew. The window scales with its monitor's DPI.
//
// The check starts and stops the library itself, so its owner stops its own remote control
// while the window is open. When the window is destroyed, the owner gets AppWindow's
// child-ended notification.
//
// Ownership: owns its window and the check's thread, which the destructor stops and waits for;
// the owner window is borrowed and outlives it. Thread affinity: the owner window's thread.
#ifndef QUORLIN_RCKEYS_APP_CHECK_WINDOW_H
#define QUORLIN_RCKEYS_APP_CHECK_WINDOW_H

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "receiver_check.h"

#define RCKEYS_CHECK_WINDOW_CLASS L"QuorlinRcKeysCheckWnd"
enum CheckControl : int {
  kCheckLines = 301,   // the check's lines, read-only
  kCheckStatus = 302,  // "Checking…", then the result
  kCheckAgain = 303,
  kCheckSave = 304,    // "Save report…", once a check has ended
  kCheckClose = 305,
};

struct CheckLimits {
  uint32_t seconds = 10;            // how long buttons are awaited
  std::optional<uint32_t> buffers;  // or until this many buffers came
};

class CheckWindow {
 public:
  // owner may be null; library is QuorlinPCIRC.dll's full path.
  CheckWindow(HWND owner, std::wstring library, CheckLimits limits = {});
  ~CheckWindow();
  CheckWindow(const CheckWindow&) = delete;
  CheckWindow& operator=(const CheckWindow&) = delete;

  // Null when the window could not be created, or is closed.
  HWND Handle() const { return window_; }
  bool Open() const { return window_ != nullptr; }
  // A check ran to its end; its result is what a report holds.
  bool Finished() const { return result_ != nullptr; }
  // Writes the last check's report to fullPath; false, with *error, when it cannot.
  bool SaveReport(const std::wstring& fullPath, std::string* error) const;

 private:
  struct Check;
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static DWORD WINAPI CheckThread(void* check);
  void Create();
  void Layout();
  void Start();
  void StopCheck();
  void OnLine(std::string* line);
  void OnFinished(CheckResult* result);
  void OnCommand(int control);
  void AskAndSave();
  int Scaled(int value) const { return MulDiv(value, static_cast<int>(dpi_), 96); }

  HWND owner_;
  std::wstring library_;
  CheckLimits limits_;
  HWND window_ = nullptr;
  UINT dpi_ = 96;
  HFONT font_ = nullptr;
  std::wstring text_;
  std::unique_ptr<Check> check_;
  std::unique_ptr<CheckResult> result_;
};

#endif
