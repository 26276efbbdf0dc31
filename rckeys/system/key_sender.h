// SPDX-License-Identifier: MIT
// Sends one key press to whatever window has the keyboard focus, as the system's own input.
// Media and volume keys reach every program as WM_APPCOMMAND.
#ifndef QUORLIN_RCKEYS_SYSTEM_KEY_SENDER_H
#define QUORLIN_RCKEYS_SYSTEM_KEY_SENDER_H

#include <cstdint>

// Modifiers down, the key down and up, modifiers up, in one SendInput call so that no other
// input comes between. False when the system took none of it (another desktop, UIPI).
bool SendKeyPress(uint8_t key, uint8_t modifiers);

#endif
