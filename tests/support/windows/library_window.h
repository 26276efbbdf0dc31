// SPDX-License-Identifier: MIT
// Finding the library's hidden windows and the dump filter's message, as a host test sees them.
#ifndef QUORLIN_TESTS_SUPPORT_WINDOWS_LIBRARY_WINDOW_H
#define QUORLIN_TESTS_SUPPORT_WINDOWS_LIBRARY_WINDOW_H

#include <windows.h>

#include <vector>

#include "fixed_interface.h"

// Class name of the library's hidden window.
inline constexpr const char* kLibraryWindowClass = fixed::kWindowClass;

// The library's hidden window: the one of its class on this thread; null when there is none.
HWND LibraryWindow();

// Every window of the library's class on this thread, in the system's order.
std::vector<HWND> LibraryWindowsOfThread();

// The message number the dump filter reports under, asked of an instance of its own; 0 when the
// filter cannot be created or refuses the window.
UINT DumpFilterMessage(HWND anyWindow);

#endif
