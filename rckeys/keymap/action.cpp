// SPDX-License-Identifier: MIT
#include "action.h"

#include <iterator>

#include "key_names.h"

// Builds key-press actions and writes any action back in a keymap's notation.
Action KeyPressAction(uint8_t key, uint8_t modifiers) {
  Action action;
  action.kind = ActionKind::kKeyPress;
  action.key = key;
  action.modifiers = modifiers;
  return action;
}

std::string FormatAction(const Action& action) {
  switch (action.kind) {
    case ActionKind::kNone:
      return "none";
    case ActionKind::kKeyPress: {
      std::string text;
      // Modifiers come out in bit order, whatever order the keymap gave them in: 5 is bits 0 and
      // 2, so the text starts "ctrl+shift+".
      for (size_t bit = 0; bit < std::size(kModifierNames); ++bit) {
        if (action.modifiers & (1u << bit)) text += std::string(kModifierNames[bit]) + "+";
      }
      return text + KeyCodeName(action.key);
    }
    case ActionKind::kStartProgram: {
      std::string text = "run \"" + action.program + "\"";
      if (!action.arguments.empty()) text += " " + action.arguments;
      return text;
    }
  }
  return "none";
}
