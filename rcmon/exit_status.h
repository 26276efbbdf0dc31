// rcmon's exit statuses, for scripts and tests that run it.
#ifndef QUORLIN_RCMON_EXIT_STATUS_H
#define QUORLIN_RCMON_EXIT_STATUS_H

enum RcmonExitStatus {
  // N keys arrived; or, without --count, the timeout came or Ctrl+C was pressed.
  kRcmonDone = 0,
  // With --count, the timeout or Ctrl+C came before N keys.
  kRcmonTooFewKeys = 1,
  // Bad command line, or a script that does not load; nothing was started.
  kRcmonUsageError = 2,
  // Remote control could not be started: the library did not load, or InitRemoteControl failed.
  kRcmonStartFailed = 3,
};

#endif
