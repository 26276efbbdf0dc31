// SPDX-License-Identifier: MIT
// Finding the library's hidden window and the dump filter's message, as a host test sees them.
#ifndef QUORLIN_TESTS_E2E_LIBRARY_WINDOW_H
#define QUORLIN_TESTS_E2E_LIBRARY_WINDOW_H

#include <windows.h>

// Class name of the library's hidden window.
inline constexpr char kLibraryWindowClass[] = "KestroveRCWnd";

// The library's hidden window: the one of its class on this thread; null when there is none.
HWND LibraryWindow();

// The message number the dump filter reports under, asked of an instance of its own; 0 when the
// filter cannot be created or refuses the window.
UINT DumpFilterMessage(HWND anyWindow);

#endif
