// SPDX-License-Identifier: MIT
/*
 * QuorlinPCIRC.dll: remote-control input from the infrared receiver of a Quorlin PCI TV card.
 *
 * Usage, from one thread of the host:
 *   1. Initialise COM on the thread (CoInitialize or CoInitializeEx); the library never does.
 *   2. InitRemoteControl(hostWindow, 0). The library creates a hidden window on this thread and
 *      starts the receiver's capture graph.
 *   3. Pump this thread's messages. Each recognised remote-control code arrives at hostWindow as
 *      WM_REMOTE_KEY, wParam 0, lParam the key byte (0 to 255). Handling a code blocks this
 *      thread for about 100 ms while the receiver is re-armed.
 *   4. UnInitRemoteControl() before FreeLibrary or process exit.
 *
 * The two functions may be called from different threads if the host serialises the calls.
 * UnInitRemoteControl from a thread other than the one that called InitRemoteControl returns at
 * once, and no WM_REMOTE_KEY of the stopped run is posted after it returns: a code being handled
 * on the window's thread at that moment is dropped. The hidden window then goes when its own
 * thread next takes a message (the library asks for that with a registered message of its own,
 * never with WM_CLOSE).
 *
 * FreeLibrary while started, from any thread: no key is posted after it returns. The hidden
 * window is destroyed when the calling thread owns it; otherwise it is made inert and goes at its
 * thread's next message. If that thread is handling a code, FreeLibrary waits for it to leave the
 * library's code, at most about 2 s. The graph is not released inside FreeLibrary, which holds the
 * loader lock: it is released right after, on threads that run no code of the library, once the
 * loader lock is free; its threads, the filters and the device go with it.
 *
 * Never call these functions from DllMain (nor from anything that runs under the loader lock)
 * or during process exit. If called there anyway, neither waits: InitRemoteControl returns
 * HRESULT_FROM_WIN32(ERROR_POSSIBLE_DEADLOCK) (0x8007046B) at once and starts nothing;
 * UnInitRemoteControl stops key delivery, abandons the graph as FreeLibrary does (at process
 * exit, to the process), and returns S_OK.
 *
 * Both functions return an HRESULT: S_OK, or S_FALSE while the graph is still starting; E_FAIL
 * when no receiver device is installed or no window could be made; E_POINTER when the library
 * could not set itself up at load; VFW_E_WRONG_STATE (0x80040227), with nothing changed, for a
 * call made while the other call, or the same one, is still running (for example from a
 * message that the host dispatches inside it); 0x8007046B from InitRemoteControl under the loader
 * lock (above); otherwise the failing COM or DirectShow call's result.
 */
#ifndef QUORLIN_PCIRC_H
#define QUORLIN_PCIRC_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Posted to the host window for each remote-control code: wParam 0, lParam the key byte. */
#define WM_REMOTE_KEY 0x0BE2

#ifdef QUORLIN_PCIRC_BUILDING
#define QUORLIN_PCIRC_API
#else
#define QUORLIN_PCIRC_API __declspec(dllimport)
#endif

/* Starts remote-control input to hostWindow. reserved is ignored; pass 0. */
QUORLIN_PCIRC_API HRESULT WINAPI InitRemoteControl(HWND hostWindow, DWORD reserved);

/* Stops it again. Harmless when not started. */
QUORLIN_PCIRC_API HRESULT WINAPI UnInitRemoteControl(void);

/* Function-pointer types for hosts that use LoadLibrary and GetProcAddress. */
typedef HRESULT(WINAPI* PFN_InitRemoteControl)(HWND hostWindow, DWORD reserved);
typedef HRESULT(WINAPI* PFN_UnInitRemoteControl)(void);

#ifdef __cplusplus
}
#endif

#endif /* QUORLIN_PCIRC_H */
