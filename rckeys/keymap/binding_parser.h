// SPDX-License-Identifier: MIT
// One keymap line's two halves, KEY=ACTION, checked and turned into a key byte and an action.
// Windows-free: every message names what is wrong in the keymap's own words.
//
//   KEY     0x00 to 0xFF, or 0 to 255
//   ACTION  none
//           [ctrl+][alt+][shift+][win+]NAME   NAME as in key_names.h: VK_UP, VK_VOLUME_MUTE, A, 7
//           run "FULL PATH.exe" [ARGUMENTS]    exactly that program, on a local drive, no
//                                              command interpreter
#ifndef QUORLIN_RCKEYS_KEYMAP_BINDING_PARSER_H
#define QUORLIN_RCKEYS_KEYMAP_BINDING_PARSER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "action.h"

// Bounds on what a keymap line may hold.
constexpr size_t kMaxProgramPath = 259;
constexpr size_t kMaxProgramArguments = 1024;

std::optional<uint8_t> ParseKeyByte(std::string_view text);

struct ParsedAction {
  bool ok = false;
  Action action;
  std::string error;  // when !ok
};

ParsedAction ParseAction(std::string_view text);

#endif
