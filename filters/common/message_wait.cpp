// SPDX-License-Identifier: MIT
#include "message_wait.h"

void WaitDispatchingSentMessages(HANDLE handle) {
  for (;;) {
    // PeekMessage dispatches every message sent to this thread; PM_NOREMOVE with
    // PM_QS_SENDMESSAGE removes nothing else. MWMO_INPUTAVAILABLE also wakes for a sent message
    // that arrived before the wait began.
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    const DWORD result = MsgWaitForMultipleObjectsEx(1, &handle, INFINITE, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
    if (result == WAIT_OBJECT_0 + 1) continue;
    if (result == WAIT_FAILED) WaitForSingleObject(handle, INFINITE);
    return;
  }
}
