// SPDX-License-Identifier: MIT
#include "keymap.h"

#include <algorithm>
#include <cstdio>

#include "binding_parser.h"

namespace {

// Builds a keymap from the file's sections and answers which action a key has. BuildKeymap checks
// the section names, hands each entry's halves to ParseKeyByte and ParseAction, and stores the
// good ones with Bind, where Lookup finds them. Bind and Lookup both lower-case the name, so
// sections match in any case. A problem skips its section or entry and the checks go on.
constexpr size_t kMaxProgramName = 255;

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string Hex(uint8_t key) {
  char text[8];
  std::snprintf(text, sizeof(text), "0x%02X", key);
  return text;
}

}  // namespace

bool IsProgramSectionName(std::string_view name) {
  // The lower bound keeps size() - 4 from wrapping and refuses a bare ".exe"; "a.exe" passes.
  if (name.size() < 5 || name.size() > kMaxProgramName) return false;
  if (LowerCase(name.substr(name.size() - 4)) != ".exe") return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// The result refers into the keymap, or to the static empty action, so it must not be kept past
// the keymap's life or a new Bind of the same key.
const Action& Keymap::Lookup(std::string_view program, uint8_t key) const {
  static const Action kNone;
  if (!program.empty()) {
    auto section = sections_.find(LowerCase(program));
    // A key bound to none still holds a value, so it silences the [keys] binding for this program.
    if (section != sections_.end() && section->second[key]) return *section->second[key];
  }
  auto defaults = sections_.find(kDefaultSection);
  if (defaults != sections_.end() && defaults->second[key]) return *defaults->second[key];
  return kNone;
}

void Keymap::Bind(std::string_view section, uint8_t key, Action action) {
  sections_[LowerCase(section)][key] = std::move(action);
}

KeymapBuild BuildKeymap(const std::vector<IniSection>& sections) {
  KeymapBuild build;
  auto problem = [&](int line, std::string message) {
    build.problems.push_back({line, std::move(message)});
  };
  std::map<std::string, int> seenSections;
  for (const IniSection& section : sections) {
    std::string name = LowerCase(section.name);
    if (name != kDefaultSection && !IsProgramSectionName(section.name)) {
      problem(section.line, "[" + section.name +
                                "] is neither [keys] nor a program's executable name, [NAME.exe]");
      continue;
    }
    // A repeated section is skipped with all its entries. emplace leaves the first line number in
    // place for the message.
    if (auto [first, added] = seenSections.emplace(name, section.line); !added) {
      problem(section.line, "[" + section.name + "] appears twice (first on line " +
                                std::to_string(first->second) + ")");
      continue;
    }
    // By key byte, the line that first bound it; 0 means not bound, as line numbers start at 1.
    std::array<int, 256> boundOn = {};
    for (const IniEntry& entry : section.entries) {
      std::optional<uint8_t> key = ParseKeyByte(entry.key);
      if (!key) {
        problem(entry.line, "\"" + entry.key + "\" is not a key byte, 0x00 to 0xFF");
        continue;
      }
      // Compared as bytes, not as written: 16 and 0x10 are the same key.
      if (boundOn[*key] != 0) {
        problem(entry.line, "key " + Hex(*key) + " is bound twice in [" + section.name +
                                "] (first on line " + std::to_string(boundOn[*key]) + ")");
        continue;
      }
      // Set before the action is parsed, so a second binding is reported even when the first one's
      // action is faulty.
      boundOn[*key] = entry.line;
      ParsedAction action = ParseAction(entry.value);
      if (!action.ok) {
        problem(entry.line, action.error);
        continue;
      }
      build.keymap.Bind(name, *key, std::move(action.action));
    }
  }
  std::stable_sort(build.problems.begin(), build.problems.end(),
                   [](const KeymapProblem& a, const KeymapProblem& b) { return a.line < b.line; });
  return build;
}
