// SPDX-License-Identifier: MIT
// Starts the program of a keymap's run action: exactly the executable at its full path, with
// its arguments, and no command interpreter in between.
#ifndef QUORLIN_RCKEYS_SYSTEM_PROGRAM_STARTER_H
#define QUORLIN_RCKEYS_SYSTEM_PROGRAM_STARTER_H

#include <string>

// program and arguments are UTF-8, as the keymap parser checked them. The process is not
// waited for. On failure, *error says why.
bool StartProgram(const std::string& program, const std::string& arguments, std::string* error);

#endif
