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
 * on the window's thread at that moment is dropped, though its re-arm of the receiver completes.
 * The hidden window then goes when its own thread next takes a message (the library asks for
 * that with a registered message of its own that carries a random proof, never with WM_CLOSE;
 * the same message from anyone else is ignored).
 *
 * The hidden window's procedure is a small stub outside the library's image, in memory that the
 * library allocates once per process and never frees (a later load finds it again through a
 * window class of the program's own, "QuorlinPCIRC.ProcedureStubs", which is never unregistered). The library's code returns to it before
 * DefWindowProcA runs, so the host may unload the library from any message it handles, also from
 * one dispatched by a loop of DefWindowProcA's for the hidden window (a move or a size that
 * another program forces on it, its system menu). Once the library is gone, the stub calls
 * DefWindowProcA alone.
 *
 * FreeLibrary while started, from any thread: no key is posted after it returns. The hidden
 * window is destroyed when the calling thread owns it; otherwise it is left to the stub alone
 * and closed at its thread's next message. If a thread is inside the library's code for the
 * window (the 100 ms re-arm pause, a request to the driver), FreeLibrary waits for it to leave,
 * at most about 2 s. If it is still inside then (a driver request that does not return, or a
 * FreeLibrary made from a message dispatched inside that code), the library's image stays
 * mapped, pinned, for the life of the process, so that the thread returns into code that is
 * still there; the library's own state is then left to the process, and a later LoadLibrary
 * starts afresh. The graph is not released inside FreeLibrary, which holds the loader lock: each
 * of its references is released right after, on a thread of its own that runs no code of the
 * library, once the loader lock is free; the graph's threads, the filters and the device go with
 * the last of them. A reference whose thread cannot be created is left to the process.
 *
 * Never call these functions from DllMain (nor from anything that runs under the loader lock)
 * or during process exit. If called there anyway, neither waits: InitRemoteControl returns
 * HRESULT_FROM_WIN32(ERROR_POSSIBLE_DEADLOCK) (0x8007046B) at once and starts nothing;
 * UnInitRemoteControl stops key delivery and returns S_OK: under the loader lock it abandons the
 * graph as FreeLibrary does; during process exit it touches neither the graph nor the window,
 * which the process takes with it.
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
