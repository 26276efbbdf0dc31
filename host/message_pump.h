// SPDX-License-Identifier: MIT
// The message loop of a host's thread: dispatches posted and sent messages until WM_QUIT or a
// deadline, whichever comes first.
#ifndef QUORLIN_HOST_MESSAGE_PUMP_H
#define QUORLIN_HOST_MESSAGE_PUMP_H

#include <windows.h>

#include <optional>

enum class PumpEnd { kQuit, kDeadline };

// deadline is a GetTickCount64 value; without one the loop runs until WM_QUIT.
PumpEnd PumpMessages(std::optional<ULONGLONG> deadline);

#endif
