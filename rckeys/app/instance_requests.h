// SPDX-License-Identifier: MIT
// What the other rckeys processes of the session ask of the running instance: to show itself,
// to exit, to release the card while they use it.
#ifndef QUORLIN_RCKEYS_APP_INSTANCE_REQUESTS_H
#define QUORLIN_RCKEYS_APP_INSTANCE_REQUESTS_H

#include <windows.h>

#include "session_instance.h"

// Posts the request; the instance shows its menu or a balloon.
void AskInstanceToShow(const RunningInstance& instance);

enum class ExitRequest { kNoneRunning, kExited, kStillRunning };
// Asks the session's instance, if any, to exit, and waits until its process has ended, for at
// most timeoutMs.
ExitRequest AskInstanceToExit(DWORD timeoutMs);

// Asks the session's instance, if any, to release the card until this process ends; returns
// once it has, or when the instance did not answer within timeoutMs. True when no instance
// still holds the card.
bool BorrowCardFromInstance(DWORD timeoutMs);

#endif
