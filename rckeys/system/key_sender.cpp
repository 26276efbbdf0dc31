// SPDX-License-Identifier: MIT
#include "key_sender.h"

#include <windows.h>

#include <vector>

#include "key_names.h"
#include "key_strokes.h"

// The keymap's codes are winuser.h's.
#define RCKEYS_CHECK_KEY_CODE(name, code, extended) static_assert(name == code, #name);
RCKEYS_NAMED_KEYS(RCKEYS_CHECK_KEY_CODE)
#undef RCKEYS_CHECK_KEY_CODE
static_assert(kModifierKeyCodes[0] == VK_CONTROL && kModifierKeyCodes[1] == VK_MENU &&
              kModifierKeyCodes[2] == VK_SHIFT && kModifierKeyCodes[3] == VK_LWIN);
// Bit i of the modifiers belongs to entry i of kModifierKeyCodes: kShift is 4, bit 2, and entry 2
// is VK_SHIFT.
static_assert(kCtrl == 1 && kAlt == 2 && kShift == 4 && kWin == 8);

bool SendKeyPress(uint8_t key, uint8_t modifiers) {
  std::vector<INPUT> inputs;
  for (const KeyStroke& stroke : PlanKeyPress(key, modifiers)) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = stroke.key;
    // Without KEYEVENTF_SCANCODE the virtual key decides which key is pressed; the scan code goes
    // along for programs that read it from the key message.
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(stroke.key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = (stroke.up ? KEYEVENTF_KEYUP : 0) | (stroke.extended ? KEYEVENTF_EXTENDEDKEY : 0);
    inputs.push_back(input);
  }
  // SendInput returns how many events it took, so a count short of the whole plan is also false.
  return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}
