// SPDX-License-Identifier: MIT
// The module entry of QuorlinPCIRC.dll: makes the back-end at process attach and destroys it when
// the library is unloaded. Declared for the tests, which call it as the loader would.
#ifndef QUORLIN_BOUNDARY_MODULE_ENTRY_H
#define QUORLIN_BOUNDARY_MODULE_ENTRY_H

#include <windows.h>

// Always TRUE. At a detach during process exit (reserved not null) nothing is released: the
// modules behind the back-end's references may be gone already. At FreeLibrary the run ends (no
// key is posted after it), the notification windows are retired and the window procedure's stub
// detached (see NotifyWindow::RetireWindows), and the threads still inside its handler are
// waited for, at most 2 s; a graph still held is abandoned, to be released on threads of its own
// once the loader lock is free (see CaptureGraph::AbandonGraph), and the class unregistered. The
// back-end is destroyed only when the wait ended; otherwise it is left to the process, and the
// image is pinned, so that the thread still inside returns into mapped code.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

#endif
