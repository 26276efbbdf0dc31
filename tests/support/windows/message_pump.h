// SPDX-License-Identifier: MIT
// The one message pump of the Windows tests, the soak and the bench: it dispatches this thread's
// messages, the library's and the filters' windows included.
//
// Thread affinity: the calling thread's queue only.
#ifndef QUORLIN_TESTS_SUPPORT_WINDOWS_MESSAGE_PUMP_H
#define QUORLIN_TESTS_SUPPORT_WINDOWS_MESSAGE_PUMP_H

#include <windows.h>

#include <functional>

// Dispatches this thread's messages until done() holds or timeoutMs pass; whether it holds.
// done() is checked before the first message, after each one, and every few milliseconds, so it
// may wait on other threads or processes too. A WM_QUIT ends the pump and is posted again, for
// the caller to see.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);
// Dispatches this thread's messages for the whole time.
void PumpFor(DWORD milliseconds);

#endif
