// SPDX-License-Identifier: MIT
// Hang watchdog for test programs. A program that does not finish its current step within the
// limit prints which step hung and ends at once with exit code 124, so a hang fails within
// seconds and never runs into the test runner's time limit.
#ifndef QUORLIN_TESTS_WATCHDOG_H
#define QUORLIN_TESTS_WATCHDOG_H

#ifdef __cplusplus
extern "C" {
#endif

// Arms (or re-arms) the process-wide watchdog for the named step. Thread-safe.
void QuorlinWatchdogArm(const char* step, unsigned seconds);
// Disarms it until the next arm.
void QuorlinWatchdogDisarm(void);
// Seconds a step may take: QUORLIN_WATCHDOG_SECONDS if set, else fallback.
unsigned QuorlinWatchdogSeconds(unsigned fallback);

#ifdef __cplusplus
}
#endif

#endif
