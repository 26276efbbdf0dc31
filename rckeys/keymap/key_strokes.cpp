// SPDX-License-Identifier: MIT
#include "key_strokes.h"

#include <iterator>

#include "key_names.h"

namespace {

// Plans a press as nested strokes, the modifiers around the key. Its own test marks the left
// Windows key as extended, because IsExtendedKey's table does not list that code.
constexpr uint8_t kLeftWindowsKey = 0x5B;

}  // namespace

std::vector<KeyStroke> PlanKeyPress(uint8_t key, uint8_t modifiers) {
  std::vector<uint8_t> held;
  for (size_t bit = 0; bit < std::size(kModifierKeyCodes); ++bit) {
    if (modifiers & (1u << bit)) held.push_back(kModifierKeyCodes[bit]);
  }
  std::vector<KeyStroke> strokes;
  for (uint8_t modifier : held) strokes.push_back({modifier, false, modifier == kLeftWindowsKey});
  strokes.push_back({key, false, IsExtendedKey(key)});
  strokes.push_back({key, true, IsExtendedKey(key)});
  // Released in reverse order: ctrl+shift+A goes down as 0x11, 0x10, 0x41 and comes up as 0x41,
  // 0x10, 0x11.
  for (auto it = held.rbegin(); it != held.rend(); ++it) {
    strokes.push_back({*it, true, *it == kLeftWindowsKey});
  }
  return strokes;
}
