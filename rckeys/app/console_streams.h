// Standard streams of rckeys, which has no console of its own.
#ifndef QUORLIN_RCKEYS_APP_CONSOLE_STREAMS_H
#define QUORLIN_RCKEYS_APP_CONSOLE_STREAMS_H

#include <windows.h>

// Whether whoever started rckeys gave it this standard handle (a pipe, a file, a console).
bool HasStandardHandle(DWORD which);

// The console rckeys was started from, or with openIfNone a new one, so that its Ctrl+C
// reaches rckeys; standard streams that were given stay where they go, the others are the
// console's. No new console when standard output was given: its window would take the
// foreground from the user's program. False when there is no console.
bool UseConsole(bool openIfNone);

#endif
