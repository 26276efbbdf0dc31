// SPDX-License-Identifier: MIT
#include "window_layout.h"

#include <algorithm>
#include <vector>

namespace {

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using SystemParametersInfoForDpiFunction = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

// Finds an export by name, so that a Windows without it gives null here instead of refusing to
// load the program. GetModuleHandleW takes no reference, so there is nothing to free.
template <typename Function>
Function User32Function(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 == nullptr ? nullptr : reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

UINT SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

// The thread's windows that take the keyboard as dialogs do, and the hook that serves them.
struct DialogWindows {
  std::vector<HWND> windows;
  HHOOK hook = nullptr;
};
// Per thread, as the hook is: each thread keeps its own list and needs no lock.
thread_local DialogWindows t_dialogs;

// Runs as the thread's loop fetches a message, before the loop sees it, and may change it. Only
// removed messages count: one merely peeked at will come again and would be handled twice.
LRESULT CALLBACK DialogKeys(int code, WPARAM removed, LPARAM lParam) {
  auto* message = reinterpret_cast<MSG*>(lParam);
  if (code == HC_ACTION && removed == PM_REMOVE && message->message >= WM_KEYFIRST &&
      message->message <= WM_KEYLAST) {
    for (HWND window : t_dialogs.windows) {
      // Keys are addressed to the focused control, so a window's descendants count as the window.
      // The first match ends the search.
      if (message->hwnd != window && !IsChild(window, message->hwnd)) continue;
      if (IsDialogMessageW(window, message)) {
        // Handled: the loop dispatches nothing.
        message->message = WM_NULL;
      }
      break;
    }
  }
  return CallNextHookEx(nullptr, code, removed, lParam);
}

}  // namespace

DialogKeyboard::DialogKeyboard(HWND window) : window_(window) {
  if (window_ == nullptr) return;
  if (t_dialogs.windows.empty()) {
    // The first window of the thread installs the hook, and the destructor of the last removes it.
    // No module is named because the procedure serves a thread of this process.
    t_dialogs.hook = SetWindowsHookExW(WH_GETMESSAGE, &DialogKeys, nullptr, GetCurrentThreadId());
  }
  t_dialogs.windows.push_back(window_);
}

DialogKeyboard::~DialogKeyboard() {
  if (window_ == nullptr) return;
  auto& windows = t_dialogs.windows;
  windows.erase(std::remove(windows.begin(), windows.end(), window_), windows.end());
  if (windows.empty() && t_dialogs.hook != nullptr) {
    UnhookWindowsHookEx(t_dialogs.hook);
    t_dialogs.hook = nullptr;
  }
}

// A push button reports one of the two DLGC flags depending on whether it is currently drawn as
// the default, so either identifies it. Other controls, such as an edit field, leave Enter to
// fallback.
LRESULT DefaultButton(HWND window, int fallback) {
  HWND focus = GetFocus();
  if (focus != nullptr && GetParent(focus) == window &&
      (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0) {
    return MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
  }
  return MAKELRESULT(fallback, DC_HASDEFID);
}

bool RegisterOwnWindowClass(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // A class background may be a system colour's index plus one in place of a brush.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = name;
  // The class outlives its windows, so opening one a second time finds it registered, which counts
  // as success.
  return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

UINT WindowDpi(HWND window) {
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  if (getDpiForWindow != nullptr && window != nullptr) {
    if (UINT dpi = getDpiForWindow(window); dpi != 0) return dpi;
  }
  return SystemDpi();
}

// MulDiv rounds to the nearest integer and multiplies in 64 bits: 7 at 120 dpi is 8.75, giving 9.
int ScaleToDpi(int length, UINT dpi) { return MulDiv(length, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); }

// Tries the metrics for dpi first, then the system's metrics rescaled (a height of -12 at a system
// DPI of 96 becomes -18 at 144), and last a fixed face.
unique_hfont MessageFont(UINT dpi) {
  static const auto forDpi = User32Function<SystemParametersInfoForDpiFunction>("SystemParametersInfoForDpi");
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof(metrics);
  if (forDpi != nullptr && forDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi)) {
    return unique_hfont(CreateFontIndirectW(&metrics.lfMessageFont));
  }
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
    // At the system's DPI: scaled from there.
    metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi),
                                            static_cast<int>(SystemDpi()));
    return unique_hfont(CreateFontIndirectW(&metrics.lfMessageFont));
  }
  LOGFONTW fallback = {};
  // Nine points, at 72 to the inch: 12 pixels at 96 dpi. The minus sign asks for character height
  // rather than cell height.
  fallback.lfHeight = -MulDiv(9, static_cast<int>(dpi), 72);
  fallback.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(fallback.lfFaceName, L"Segoe UI", LF_FACESIZE);
  return unique_hfont(CreateFontIndirectW(&fallback));
}

SIZE WindowSizeForClient(int width, int height, DWORD style, DWORD exStyle, UINT dpi) {
  static const auto adjustForDpi = User32Function<AdjustWindowRectExForDpiFunction>("AdjustWindowRectExForDpi");
  RECT rect = {0, 0, width, height};
  if (adjustForDpi == nullptr || !adjustForDpi(&rect, style, FALSE, exStyle, dpi)) {
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  }
  // The frame pushes left and top below zero, so the size is the difference, not right and bottom
  // alone.
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// Created with no size, so nothing shows until PlaceControl. For a child window the menu argument
// carries the id, which GetDlgItem later looks up.
HWND AddControl(HWND parent, const wchar_t* kind, const wchar_t* text, DWORD style, int id) {
  return CreateWindowExW(0, kind, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

void PlaceControl(HWND parent, int id, int x, int y, int width, int height, UINT dpi, HFONT font) {
  HWND control = GetDlgItem(parent, id);
  // WM_SETFONT does not hand over the font: the caller keeps it alive as long as the control uses
  // it.
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SetWindowPos(control, nullptr, ScaleToDpi(x, dpi), ScaleToDpi(y, dpi), ScaleToDpi(width, dpi),
               ScaleToDpi(height, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE TextExtent(HFONT font, const wchar_t* text, int width) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return {};
  HGDIOBJ old = SelectObject(dc, font);
  RECT rect = {0, 0, width, 0};
  // DT_CALCRECT draws nothing and only sets rect to the text's extent. DT_NOPREFIX measures an
  // ampersand as a character instead of an underline mark.
  DrawTextW(dc, text, -1, &rect, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | (width != 0 ? DT_WORDBREAK : 0));
  // Puts the former font back, since a font still selected into a DC must not be deleted by its
  // owner.
  SelectObject(dc, old);
  DeleteDC(dc);
  return {rect.right - rect.left, rect.bottom - rect.top};
}
