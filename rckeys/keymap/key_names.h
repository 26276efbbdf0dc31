// SPDX-License-Identifier: MIT
// The key names a keymap may bind, with Windows' virtual-key codes (winuser.h) and whether the
// key is an extended one, whose scan code needs KEYEVENTF_EXTENDEDKEY. Windows-free.
#ifndef QUORLIN_RCKEYS_KEYMAP_KEY_NAMES_H
#define QUORLIN_RCKEYS_KEYMAP_KEY_NAMES_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// X(name, code, extended) for every named key; letters A to Z and digits 0 to 9 are named by
// themselves and not listed. The Windows layer checks each code against winuser.h's macro.
#define RCKEYS_NAMED_KEYS(X)                                                                     \
  X(VK_BACK, 0x08, false) X(VK_TAB, 0x09, false) X(VK_CLEAR, 0x0C, false)                       \
  X(VK_RETURN, 0x0D, false) X(VK_PAUSE, 0x13, false) X(VK_ESCAPE, 0x1B, false)                  \
  X(VK_SPACE, 0x20, false) X(VK_PRIOR, 0x21, true) X(VK_NEXT, 0x22, true)                       \
  X(VK_END, 0x23, true) X(VK_HOME, 0x24, true) X(VK_LEFT, 0x25, true) X(VK_UP, 0x26, true)      \
  X(VK_RIGHT, 0x27, true) X(VK_DOWN, 0x28, true) X(VK_SNAPSHOT, 0x2C, true)                     \
  X(VK_INSERT, 0x2D, true) X(VK_DELETE, 0x2E, true) X(VK_HELP, 0x2F, false)                     \
  X(VK_APPS, 0x5D, true) X(VK_SLEEP, 0x5F, false)                                                \
  X(VK_NUMPAD0, 0x60, false) X(VK_NUMPAD1, 0x61, false) X(VK_NUMPAD2, 0x62, false)              \
  X(VK_NUMPAD3, 0x63, false) X(VK_NUMPAD4, 0x64, false) X(VK_NUMPAD5, 0x65, false)              \
  X(VK_NUMPAD6, 0x66, false) X(VK_NUMPAD7, 0x67, false) X(VK_NUMPAD8, 0x68, false)              \
  X(VK_NUMPAD9, 0x69, false) X(VK_MULTIPLY, 0x6A, false) X(VK_ADD, 0x6B, false)                 \
  X(VK_SUBTRACT, 0x6D, false) X(VK_DECIMAL, 0x6E, false) X(VK_DIVIDE, 0x6F, true)               \
  X(VK_F1, 0x70, false) X(VK_F2, 0x71, false) X(VK_F3, 0x72, false) X(VK_F4, 0x73, false)       \
  X(VK_F5, 0x74, false) X(VK_F6, 0x75, false) X(VK_F7, 0x76, false) X(VK_F8, 0x77, false)       \
  X(VK_F9, 0x78, false) X(VK_F10, 0x79, false) X(VK_F11, 0x7A, false) X(VK_F12, 0x7B, false)    \
  X(VK_F13, 0x7C, false) X(VK_F14, 0x7D, false) X(VK_F15, 0x7E, false) X(VK_F16, 0x7F, false)   \
  X(VK_F17, 0x80, false) X(VK_F18, 0x81, false) X(VK_F19, 0x82, false) X(VK_F20, 0x83, false)   \
  X(VK_F21, 0x84, false) X(VK_F22, 0x85, false) X(VK_F23, 0x86, false) X(VK_F24, 0x87, false)   \
  X(VK_BROWSER_BACK, 0xA6, true) X(VK_BROWSER_FORWARD, 0xA7, true)                              \
  X(VK_BROWSER_REFRESH, 0xA8, true) X(VK_BROWSER_STOP, 0xA9, true)                              \
  X(VK_BROWSER_SEARCH, 0xAA, true) X(VK_BROWSER_FAVORITES, 0xAB, true)                          \
  X(VK_BROWSER_HOME, 0xAC, true) X(VK_VOLUME_MUTE, 0xAD, true) X(VK_VOLUME_DOWN, 0xAE, true)    \
  X(VK_VOLUME_UP, 0xAF, true) X(VK_MEDIA_NEXT_TRACK, 0xB0, true)                                \
  X(VK_MEDIA_PREV_TRACK, 0xB1, true) X(VK_MEDIA_STOP, 0xB2, true)                               \
  X(VK_MEDIA_PLAY_PAUSE, 0xB3, true) X(VK_LAUNCH_MAIL, 0xB4, true)                              \
  X(VK_LAUNCH_MEDIA_SELECT, 0xB5, true) X(VK_LAUNCH_APP1, 0xB6, true)                           \
  X(VK_LAUNCH_APP2, 0xB7, true) X(VK_OEM_PLUS, 0xBB, false) X(VK_OEM_COMMA, 0xBC, false)        \
  X(VK_OEM_MINUS, 0xBD, false) X(VK_OEM_PERIOD, 0xBE, false) X(VK_PLAY, 0xFA, false)            \
  X(VK_ZOOM, 0xFB, false)

// Modifier bits of a key press, and their virtual-key codes: VK_CONTROL, VK_MENU, VK_SHIFT,
// VK_LWIN.
enum KeyModifier : uint8_t { kCtrl = 1, kAlt = 2, kShift = 4, kWin = 8 };
constexpr uint8_t kModifierKeyCodes[] = {0x11, 0x12, 0x10, 0x5B};  // in bit order
constexpr const char* kModifierNames[] = {"ctrl", "alt", "shift", "win"};

// The code of a key name ("VK_UP", "A", "7"), ignoring case; nothing for an unknown name.
std::optional<uint8_t> FindKeyCode(std::string_view name);
// The name a keymap writes for a code; "0xNN" for a code without one.
std::string KeyCodeName(uint8_t code);
// Whether the key's scan code is an extended one.
bool IsExtendedKey(uint8_t code);

#endif
