// SPDX-License-Identifier: MIT
#include "key_names.h"

#include <cstdio>

namespace {

// Translates between key names and virtual-key codes through one table expanded from
// RCKEYS_NAMED_KEYS. Letters and digits bypass the table, since their codes are their upper-case
// ASCII characters. Names are compared without regard to case, ASCII letters only.
struct NamedKey {
  const char* name;
  uint8_t code;
  bool extended;
};

#define RCKEYS_NAMED_KEY_ENTRY(name, code, extended) {#name, code, extended},
constexpr NamedKey kNamedKeys[] = {RCKEYS_NAMED_KEYS(RCKEYS_NAMED_KEY_ENTRY)};
#undef RCKEYS_NAMED_KEY_ENTRY

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

bool IsLetterOrDigit(uint8_t code) {
  return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z');
}

}  // namespace

std::optional<uint8_t> FindKeyCode(std::string_view name) {
  // A one-character name is settled here without the table: "a" becomes 'A', 0x41, and "-" has no
  // code.
  if (name.size() == 1) {
    uint8_t code = static_cast<uint8_t>(Upper(name[0]));
    if (IsLetterOrDigit(code)) return code;
    return std::nullopt;
  }
  for (const NamedKey& key : kNamedKeys) {
    if (EqualIgnoringCase(name, key.name)) return key.code;
  }
  return std::nullopt;
}

std::string KeyCodeName(uint8_t code) {
  if (IsLetterOrDigit(code)) return std::string(1, static_cast<char>(code));
  for (const NamedKey& key : kNamedKeys) {
    if (key.code == code) return key.name;
  }
  char text[8];
  std::snprintf(text, sizeof(text), "0x%02X", code);
  return text;
}

bool IsExtendedKey(uint8_t code) {
  for (const NamedKey& key : kNamedKeys) {
    if (key.code == code) return key.extended;
  }
  // Codes outside the table count as not extended, letters and digits among them.
  return false;
}
