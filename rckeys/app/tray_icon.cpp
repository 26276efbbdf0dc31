// SPDX-License-Identifier: MIT
#include "tray_icon.h"

#include <shellapi.h>

#include "menu_commands.h"

namespace {

// Keeps one notification-area icon in step with the shell and runs its popup menu. Show, SetTip,
// Notify and Remove each fill a fresh structure through Data and pass it to Shell_NotifyIconW.
// shown_ records whether the last add worked, and without it changes, balloons and removal do
// nothing.
constexpr UINT kIconId = 1;
constexpr WORD kIconResource = 1;

// Cuts text to fit and always ends it with a null: with a capacity of 64, a title of 70 characters
// keeps its first 63. capacity must be at least 1, or capacity - 1 wraps around.
void CopyBounded(wchar_t* target, size_t capacity, const std::wstring& text) {
  size_t length = text.size() < capacity - 1 ? text.size() : capacity - 1;
  text.copy(target, length);
  target[length] = L'\0';
}

}  // namespace

TrayIcon::TrayIcon(HWND owner, UINT callbackMessage)
    : owner_(owner), callbackMessage_(callbackMessage) {
  // The notification area's size of them.
  const int width = GetSystemMetrics(SM_CXSMICON), height = GetSystemMetrics(SM_CYSMICON);
  own_ = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                       width, height, LR_SHARED));
  if (own_ == nullptr) own_ = LoadIconA(nullptr, IDI_APPLICATION);
  unavailable_ = static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(32515)  /* IDI_WARNING */, IMAGE_ICON,
                                               width, height, LR_SHARED));
  if (unavailable_ == nullptr) unavailable_ = own_;
  icon_ = own_;
}

TrayIcon::~TrayIcon() { Remove(); }

// The shell knows the icon by window and id together, so every call must carry the same pair.
// flags tells it which of the other fields to read.
NOTIFYICONDATAW TrayIcon::Data(UINT flags) const {
  NOTIFYICONDATAW data = {};
  data.cbSize = sizeof(data);
  data.hWnd = owner_;
  data.uID = kIconId;
  data.uFlags = flags;
  data.uCallbackMessage = callbackMessage_;
  data.hIcon = icon_;
  CopyBounded(data.szTip, sizeof(data.szTip) / sizeof(data.szTip[0]), tip_);
  return data;
}

bool TrayIcon::Show() {
  NOTIFYICONDATAW data = Data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
  shown_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
  return shown_;
}

void TrayIcon::SetTip(const std::wstring& tip) {
  // Kept even while no icon is shown, so that the next Show carries the latest tip.
  tip_ = tip;
  if (!shown_) return;
  NOTIFYICONDATAW data = Data(NIF_TIP);
  Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TrayIcon::SetUnavailable(bool unavailable) {
  HICON icon = unavailable ? unavailable_ : own_;
  if (icon == icon_) return;
  icon_ = icon;
  if (!shown_) return;
  NOTIFYICONDATAW data = Data(NIF_ICON);
  Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TrayIcon::Notify(const std::wstring& title, const std::wstring& text, bool warning) {
  if (!shown_) return;
  NOTIFYICONDATAW data = Data(NIF_INFO);
  CopyBounded(data.szInfoTitle, sizeof(data.szInfoTitle) / sizeof(data.szInfoTitle[0]), title);
  CopyBounded(data.szInfo, sizeof(data.szInfo) / sizeof(data.szInfo[0]), text);
  data.dwInfoFlags = warning ? NIIF_WARNING : NIIF_INFO;
  Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TrayIcon::Remove() {
  if (!shown_) return;
  NOTIFYICONDATAW data = Data(0);
  Shell_NotifyIconW(NIM_DELETE, &data);
  shown_ = false;
}

void ShowTrayMenu(HWND owner, const TrayMenuState& state) {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  AppendMenuW(menu, MF_STRING, kCommandPauseResume, state.paused ? L"&Resume" : L"&Pause");
  AppendMenuW(menu, MF_STRING, kCommandLearn, L"&Learn\u2026");
  AppendMenuW(menu, MF_STRING, kCommandOpenKeymap, L"&Open keymap");
  AppendMenuW(menu, MF_STRING, kCommandCheckReceiver, L"&Check the receiver\u2026");
  if (state.problems != 0) {
    std::wstring item = L"Show the keymap's " + std::to_wstring(state.problems) +
                        (state.problems == 1 ? L" &problem\u2026" : L" &problems\u2026");
    AppendMenuW(menu, MF_STRING, kCommandShowProblems, item.c_str());
  }
  AppendMenuW(menu, MF_STRING | (state.startsWithWindows ? MF_CHECKED : MF_UNCHECKED),
              kCommandStartWithWindows, L"&Start with Windows");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kCommandExit, L"E&xit");
  POINT cursor = {};
  GetCursorPos(&cursor);
  // The menu closes when the user clicks elsewhere only if its owner is in the foreground.
  SetForegroundWindow(owner);
  TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, cursor.x, cursor.y, 0, owner, nullptr);
  PostMessageW(owner, WM_NULL, 0, 0);
  DestroyMenu(menu);
}
