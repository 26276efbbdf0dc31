// SPDX-License-Identifier: MIT
// Waits shared by the Windows tests, the soak and the bench. Each is a bound on something that
// is due, generous enough for a loaded machine; none is a figure the library promises.
#ifndef QUORLIN_TESTS_SUPPORT_WINDOWS_TEST_WAITS_H
#define QUORLIN_TESTS_SUPPORT_WINDOWS_TEST_WAITS_H

#include <windows.h>

#include "receiver_registers.h"  // kReArmPauseMs, for programs that stand in for the library

// From InitRemoteControl to the first key: the graph starts, the simulator plays its first
// buffer and the library re-arms the receiver.
constexpr DWORD kStartMs = 5000;
// Each further scripted buffer: the 100 ms re-arm and the simulator's turnaround.
constexpr DWORD kPerBufferMs = 400;
// One key of a round that starts, takes a key and stops.
constexpr DWORD kKeyMs = 5000;
// How long a stop or an unload may take, whatever the host's threads do.
constexpr ULONGLONG kPromptMs = 2000;
// How long something that must not happen is given to happen anyway: longer than the
// simulator's usual spacing of buffers.
constexpr DWORD kQuietMs = 500;

#endif
