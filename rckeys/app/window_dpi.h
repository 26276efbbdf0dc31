// SPDX-License-Identifier: MIT
// The dots per inch of rckeys' windows, and what follows from them: lengths given at 96 dpi
// scaled to a window's DPI, the message font at that DPI, and a window's outer size for a given
// client size. Per-monitor functions are looked up at run time, so that the program runs where
// they are missing too; there the system's DPI stands for every window's.
//
// Thread affinity: any thread.
#ifndef QUORLIN_RCKEYS_APP_WINDOW_DPI_H
#define QUORLIN_RCKEYS_APP_WINDOW_DPI_H

#include <windows.h>

#include "unique_any.h"

namespace rckeys_gdi {
inline HFONT NullFont() noexcept { return nullptr; }
inline void DeleteFont(HFONT font) noexcept { DeleteObject(font); }
}  // namespace rckeys_gdi
// A font of the program's own, deleted with DeleteObject.
using unique_hfont = win32::unique_any<win32::value_traits<HFONT, rckeys_gdi::DeleteFont, rckeys_gdi::NullFont>>;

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
