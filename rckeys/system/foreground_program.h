// SPDX-License-Identifier: MIT
// Which program's window is in the foreground, by its executable's file name.
#ifndef QUORLIN_RCKEYS_SYSTEM_FOREGROUND_PROGRAM_H
#define QUORLIN_RCKEYS_SYSTEM_FOREGROUND_PROGRAM_H

#include <string>

// "vlc.exe" (UTF-8, as the system spells it); empty when no window is in the foreground or its
// process cannot be asked.
std::string ForegroundProgram();

#endif
