// SPDX-License-Identifier: MIT
// Standard streams of rckeys, which has no console of its own.
#ifndef QUORLIN_RCKEYS_APP_CONSOLE_STREAMS_H
#define QUORLIN_RCKEYS_APP_CONSOLE_STREAMS_H

#include <windows.h>

#include <cstdio>

// Whether whoever started rckeys gave it this standard handle (a pipe, a file, a console).
bool HasStandardHandle(DWORD which);

// Where the console modes write: the standard streams that were given, the console's for the
// others.
struct ConsoleStreams {
  bool console = false;  // attached to one, or opened one
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

// The console rckeys was started from, or with openIfNone a new one, so that its Ctrl+C
// reaches rckeys; standard streams that were given stay where they go, the others are the
// console's, and standard input too. No new console when standard output was given: its
// window would take the foreground from the user's program.
ConsoleStreams UseConsole(bool openIfNone);

#endif
