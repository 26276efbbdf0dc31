// SPDX-License-Identifier: MIT
// The module entry of QuorlinPCIRC.dll: makes the back-end at process attach and destroys it when
// the library is unloaded. Declared for the tests, which call it as the loader would.
#ifndef QUORLIN_BOUNDARY_MODULE_ENTRY_H
#define QUORLIN_BOUNDARY_MODULE_ENTRY_H

#include <windows.h>

// Always TRUE. At a detach during process exit (reserved not null) nothing is released: the
// modules behind the back-end's references may be gone already. At FreeLibrary the run ends (no
// key is posted after it), the notification windows are retired (see NotifyWindow::
// RetireWindows), any window's owner still inside the window procedure is waited for (bounded),
// a graph still held is released on threads of its own once the loader lock is free (see
// AbandonGraph), the back-end is destroyed and the class unregistered.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

#endif
