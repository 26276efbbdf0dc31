// SPDX-License-Identifier: MIT
// The exit statuses every console host of the library gives, for scripts and tests that run it.
#ifndef QUORLIN_HOST_EXIT_STATUS_H
#define QUORLIN_HOST_EXIT_STATUS_H

enum HostExitStatus {
  // Done: N keys arrived; or, without a count, the timeout came or the user stopped it.
  kHostDone = 0,
  // With a count, the timeout or Ctrl+C came before N keys.
  kHostTooFewKeys = 1,
  // Bad command line, or an input file that does not load; nothing was started.
  kHostUsageError = 2,
  // Remote control could not be started: the library did not load, or InitRemoteControl failed.
  kHostStartFailed = 3,
};

#endif
