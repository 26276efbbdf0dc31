// SPDX-License-Identifier: MIT
// rcmon as its tests run it: from their folder, each run limited well within the watchdog.
#ifndef QUORLIN_TESTS_E2E_RCMON_CHILD_H
#define QUORLIN_TESTS_E2E_RCMON_CHILD_H

#include <windows.h>

#include <string>
#include <vector>

inline constexpr char kRcmon[] = "rcmon.exe";
inline constexpr DWORD kRunLimitMs = 30000;

using Arguments = std::vector<std::string>;

#endif
