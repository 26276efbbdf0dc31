// SPDX-License-Identifier: MIT
// What one remote-control button does: nothing, a key press with modifiers, or starting a
// program. Windows-free.
#ifndef QUORLIN_RCKEYS_KEYMAP_ACTION_H
#define QUORLIN_RCKEYS_KEYMAP_ACTION_H

#include <cstdint>
#include <string>

enum class ActionKind { kNone, kKeyPress, kStartProgram };

struct Action {
  ActionKind kind = ActionKind::kNone;
  // kKeyPress: the virtual-key code and the KeyModifier bits held around it.
  uint8_t key = 0;
  uint8_t modifiers = 0;
  // kStartProgram: the program's full path and its command-line arguments, UTF-8.
  std::string program;
  std::string arguments;

  bool operator==(const Action&) const = default;
};

Action KeyPressAction(uint8_t key, uint8_t modifiers = 0);

// The action as a keymap writes it: "none", "ctrl+VK_UP", "run \"C:\\Apps\\tv.exe\" -full".
std::string FormatAction(const Action& action);

#endif
