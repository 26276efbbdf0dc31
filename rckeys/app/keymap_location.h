// SPDX-License-Identifier: MIT
// Where rckeys finds its keymap when no --keymap is given: rckeys.ini in the user's roaming
// application data (Quorlin\), made on first use from the default keymap beside rckeys.exe.
#ifndef QUORLIN_RCKEYS_APP_KEYMAP_LOCATION_H
#define QUORLIN_RCKEYS_APP_KEYMAP_LOCATION_H

#include <string>

// UTF-8; empty, with *error, when a folder cannot be found or made.
std::string UserKeymapPath(std::string* error);

#endif
