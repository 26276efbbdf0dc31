// Waits for a thread of a filter to end without blocking the messages other threads send to the
// waiting thread, so a streaming or delivery thread blocked in SendMessage to it can finish.
// Posted messages stay queued for the thread's own message loop.
#ifndef QUORLIN_FILTERS_COMMON_MESSAGE_WAIT_H
#define QUORLIN_FILTERS_COMMON_MESSAGE_WAIT_H

#include <windows.h>

void WaitDispatchingSentMessages(HANDLE handle);

#endif
