// SPDX-License-Identifier: MIT
// What the other rckeys processes of the session ask of the running instance: to show itself,
// to exit, to release the card while they use it.
#ifndef QUORLIN_RCKEYS_APP_INSTANCE_REQUESTS_H
#define QUORLIN_RCKEYS_APP_INSTANCE_REQUESTS_H

#include <windows.h>

#include "session_instance.h"

// Posts the request; the instance shows its menu or a balloon.
void AskInstanceToShow(const RunningInstance& instance);

enum class ExitRequest { kNoneRunning, kOtherCopyRunning, kExited, kStillRunning };
// Which instance is asked: whichever runs, or only one of this program file (an installer
// ends its own copy and leaves the other architecture's running).
enum class ExitScope { kAnyCopy, kThisCopy };
// Asks the session's instance, if any (and of this copy, for kThisCopy), to exit, and waits
// until its process has ended, for at most timeoutMs. An open menu of the instance is cancelled
// first, as its own loop may hold the request back.
ExitRequest AskInstanceToExit(DWORD timeoutMs, ExitScope scope);

// The instance's side of the request, on its window's thread: ends the thread's menu and
// closes its dialogs and other visible windows, unasked, so that the modal loops return and the
// thread's own loop takes the quit that follows. window is the instance's own window and stays.
void CloseModalWindowsForExit(HWND window);

// Asks the session's instance, if any, to release the card until this process ends; returns
// once it has, or when the instance did not answer within timeoutMs. True when no instance
// still holds the card.
bool BorrowCardFromInstance(DWORD timeoutMs);

#endif
