// SPDX-License-Identifier: MIT
// Rounds of start, one key, stop while the receiver goes on streaming, and what the process may
// keep of them: the leak check of the cycle and hostile-host tests.
#ifndef QUORLIN_TESTS_E2E_START_STOP_ROUND_H
#define QUORLIN_TESTS_E2E_START_STOP_ROUND_H

#include <string>

#include "key_host.h"
#include "process_resources.h"
#include "remote_control_dll.h"

// Three codes, so that buffers are still coming when a round stops after the first key.
std::string StreamingScript();
// The key the stream's first code carries.
inline constexpr uint8_t kStreamingFirstKey = 0x31;

// Start, take one key, stop; the key queued before the stop is drained in the same round.
// Fails the current test (fatally) when a step does not succeed.
void StartKeyStopRound(RemoteControlDll& library, KeyHost& host, int round);

// Kernel handles that Wine's own objects keep over `rounds` rounds of the platform calls that one
// start makes, without the library: on Windows 0.
long PlatformHandleGrowth(int rounds);

// No growth of handles beyond the platform's, of USER objects or of windows.
void ExpectNoGrowth(const ProcessResources& before, const ProcessResources& after,
                    long platformHandles);

#endif
