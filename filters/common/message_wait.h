// SPDX-License-Identifier: MIT
// Waits for an object signalled by a filter's thread without blocking the messages other threads
// send to the waiting thread, so a thread blocked in SendMessage to it can finish first.
// Posted messages stay queued for the thread's own message loop.
#ifndef QUORLIN_FILTERS_COMMON_MESSAGE_WAIT_H
#define QUORLIN_FILTERS_COMMON_MESSAGE_WAIT_H

#include <windows.h>

void WaitDispatchingSentMessages(HANDLE handle);

#endif
