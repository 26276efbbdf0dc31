// SPDX-License-Identifier: MIT
#include <QuorlinPCIRC.h>

#include "backend.h"
#include "log_message.h"

int RemoteControlReader::PollLoop() {
  LogMessage(kLogStartEnd, "Begin read remote code thread.\n");
  if (hostWindow_ == nullptr) {
    LogMessage(kLogError, "\tevent sink window handle is invalid!\n");
    return -1;
  }
  // A signalled stop event and a failed wait (no event at all, for one) both end the loop.
  while (WaitForSingleObject(stopEvent_.get(), pollInterval_) == WAIT_TIMEOUT) {
    DWORD code = 0;
    if (FAILED(ReadCode(&code))) continue;
    LogMessage(kLogDetail, "\tRC Code: 0x%08X\n", static_cast<unsigned>(code));
    // The whole code, unlike the key byte of the notification path.
    PostMessageA(hostWindow_, WM_REMOTE_KEY, 0, static_cast<LPARAM>(code));
  }
  LogMessage(kLogStartEnd, "End read remote code thread.\n");
  return 0;
}
