// SPDX-License-Identifier: MIT
// rcmon's exit statuses, for scripts and tests that run it: those of every console host.
#ifndef QUORLIN_RCMON_EXIT_STATUS_H
#define QUORLIN_RCMON_EXIT_STATUS_H

#include "host_exit_status.h"

enum RcmonExitStatus {
  // N keys arrived; or, without --count, the timeout came or Ctrl+C was pressed.
  kRcmonDone = kHostDone,
  // With --count, the timeout or Ctrl+C came before N keys.
  kRcmonTooFewKeys = kHostTooFewKeys,
  // Bad command line, or a script that does not load; nothing was started.
  kRcmonUsageError = kHostUsageError,
  // Remote control could not be started: the library did not load, or InitRemoteControl failed.
  kRcmonStartFailed = kHostStartFailed,
};

#endif
