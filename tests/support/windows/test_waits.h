// Waits shared by the Windows tests, the soak and the bench.
#ifndef QUORLIN_TESTS_SUPPORT_WINDOWS_TEST_WAITS_H
#define QUORLIN_TESTS_SUPPORT_WINDOWS_TEST_WAITS_H

#include <windows.h>

#include "notify_window.h"  // kReArmPauseMs: the library's own pause, never a copy

// How long something that must not happen is given to happen anyway: longer than the
// simulator's usual spacing of buffers.
constexpr DWORD kQuietMs = 500;

#endif
