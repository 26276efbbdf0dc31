// SPDX-License-Identifier: MIT
// Waits shared by the Windows tests, the soak and the bench.
#ifndef QUORLIN_TESTS_SUPPORT_WINDOWS_TEST_WAITS_H
#define QUORLIN_TESTS_SUPPORT_WINDOWS_TEST_WAITS_H

#include <windows.h>

#include "receiver_registers.h"  // kReArmPauseMs, for programs that stand in for the library

// How long something that must not happen is given to happen anyway: longer than the
// simulator's usual spacing of buffers.
constexpr DWORD kQuietMs = 500;

#endif
