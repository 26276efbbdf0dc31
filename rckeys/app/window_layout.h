// SPDX-License-Identifier: MIT
// What rckeys' own windows (Learn, the keymap's problems) share: their class, the object behind
// each window, and their layout at the window's DPI: lengths given at 96 dpi scaled to it, the
// message font at that DPI, a window's outer size for a given client size, the controls placed.
// Per-monitor functions are looked up at run time, so that the program runs where they are
// missing too; there the system's DPI stands for every window's.
//
// Thread affinity: any thread; a window's functions, its thread.
#ifndef QUORLIN_RCKEYS_APP_WINDOW_LAYOUT_H
#define QUORLIN_RCKEYS_APP_WINDOW_LAYOUT_H

#include <windows.h>

#include "unique_any.h"

namespace rckeys_gdi {
inline HFONT NullFont() noexcept { return nullptr; }
inline void DeleteFont(HFONT font) noexcept { DeleteObject(font); }
}  // namespace rckeys_gdi
// A font of the program's own, deleted with DeleteObject.
using unique_hfont = win32::unique_any<win32::value_traits<HFONT, rckeys_gdi::DeleteFont, rckeys_gdi::NullFont>>;

// Registers a class of rckeys' windows (its icon, the dialogs' background) with the procedure;
// false when it is neither registered now nor was already.
bool RegisterOwnWindowClass(const wchar_t* name, WNDPROC procedure);
// The object a window of such a class was created for (CreateWindowExW's last argument), kept
// from WM_NCCREATE to WM_NCDESTROY; null before and after.
template <typename Object>
Object* WindowObject(HWND window, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  }
  auto* object = reinterpret_cast<Object*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  return object;
}

// A window that takes the keyboard as a dialog does: Tab and the arrows move between its controls,
// Enter clicks the button its DM_GETDEFID names (DefaultButton), Esc sends it IDCANCEL.
// The thread's message loop is the program's own, so a hook on it hands the window's keys to
// IsDialogMessage. Ownership: the hook lives while any such window of the thread does.
class DialogKeyboard {
 public:
  explicit DialogKeyboard(HWND window);
  ~DialogKeyboard();
  DialogKeyboard(const DialogKeyboard&) = delete;
  DialogKeyboard& operator=(const DialogKeyboard&) = delete;

 private:
  HWND window_;
};

// The answer to DM_GETDEFID: the push button that has the focus, as in a dialog, else fallback.
LRESULT DefaultButton(HWND window, int fallback);

// The window's DPI: GetDpiForWindow's where the system has it, else the system's.
UINT WindowDpi(HWND window);
// length, given at 96 dpi, at dpi.
int ScaleToDpi(int length, UINT dpi);
// The system's message font (the one its dialogs and message boxes use) at dpi.
unique_hfont MessageFont(UINT dpi);
// The outer size of a window of these styles whose client area is width x height at dpi.
SIZE WindowSizeForClient(int width, int height, DWORD style, DWORD exStyle, UINT dpi);
// A child control of parent with the id, placed later by PlaceControl.
HWND AddControl(HWND parent, const wchar_t* kind, const wchar_t* text, DWORD style, int id);
// Gives the control the font and the rectangle, given at 96 dpi, scaled to dpi.
void PlaceControl(HWND parent, int id, int x, int y, int width, int height, UINT dpi, HFONT font);
// The extent of text (lines broken at '\n' and, where width is not zero, wrapped within it) in font.
SIZE TextExtent(HFONT font, const wchar_t* text, int width);

#endif
