// SPDX-License-Identifier: MIT
// Diagnostics of the back-end. Text goes to a log sink only when one is installed; the library
// installs none, so in the shipped library every call returns FALSE and writes nothing.
#ifndef QUORLIN_BOUNDARY_LOG_MESSAGE_H
#define QUORLIN_BOUNDARY_LOG_MESSAGE_H

#include <windows.h>

// Levels: a lower number is more severe. Texts end in "\n"; detail lines begin with a tab.
constexpr DWORD kLogError = 3;
constexpr DWORD kLogStartEnd = 4;
constexpr DWORD kLogDetail = 5;

// Longest text written, its terminating NUL included; longer output is cut to fit.
constexpr size_t kLogBufferSize = 1024;

// Formats printf-style and writes to the sink when level is at most the sink's current level.
// TRUE when written; FALSE without a sink, when the sink cannot tell its level, or when level is
// above it.
BOOL LogMessage(DWORD level, const char* format, ...);

#endif
