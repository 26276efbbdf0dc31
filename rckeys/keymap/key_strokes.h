// SPDX-License-Identifier: MIT
// The key strokes of one press: modifiers down, the key down and up, modifiers up. Windows-free;
// the Windows layer sends them as one SendInput call. Nothing repeats: one key byte, one press.
#ifndef QUORLIN_RCKEYS_KEYMAP_KEY_STROKES_H
#define QUORLIN_RCKEYS_KEYMAP_KEY_STROKES_H

#include <cstdint>
#include <vector>

struct KeyStroke {
  uint8_t key = 0;  // virtual-key code
  bool up = false;
  bool extended = false;
  bool operator==(const KeyStroke&) const = default;
};

std::vector<KeyStroke> PlanKeyPress(uint8_t key, uint8_t modifiers);

#endif
