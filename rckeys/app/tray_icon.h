// SPDX-License-Identifier: MIT
// TrayIcon: rckeys' icon in the notification area, with its tip and balloon texts, and the
// icon's menu. Where there is no notification area the icon is simply not there.
//
// Ownership: owns the icon, which the destructor removes; the owner window is borrowed and
// outlives it. Thread affinity: the owner window's thread.
#ifndef QUORLIN_RCKEYS_APP_TRAY_ICON_H
#define QUORLIN_RCKEYS_APP_TRAY_ICON_H

#include <windows.h>

#include <string>

class TrayIcon {
 public:
  // Mouse messages on the icon reach owner as callbackMessage, lParam the mouse message.
  TrayIcon(HWND owner, UINT callbackMessage);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Adds the icon, or adds it again after the taskbar restarted. False where no notification
  // area takes it.
  bool Show();
  bool Shown() const { return shown_; }
  void SetTip(const std::wstring& tip);
  // The icon of remote control off for want of a receiver, or rckeys' own.
  void SetUnavailable(bool unavailable);
  // A balloon; a warning's icon, or an information's.
  void Notify(const std::wstring& title, const std::wstring& text, bool warning);
  void Remove();

 private:
  NOTIFYICONDATAW Data(UINT flags) const;

  HWND owner_;
  UINT callbackMessage_;
  HICON own_ = nullptr;
  HICON unavailable_ = nullptr;
  HICON icon_ = nullptr;  // one of the two
  std::wstring tip_ = L"rckeys";
  bool shown_ = false;
};

struct TrayMenuState {
  bool paused = false;
  bool startsWithWindows = false;
  size_t problems = 0;  // of the keymap; a menu item shows them when there are any
};

// Shows the icon's menu at the cursor. The chosen command reaches owner as WM_COMMAND.
void ShowTrayMenu(HWND owner, const TrayMenuState& state);

#endif
