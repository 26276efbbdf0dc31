// SPDX-License-Identifier: MIT
// The lines of a keymap file, read as INI text: its sections and their KEY=VALUE entries with
// their line numbers, and the lines that are neither. Windows-free. It is the one reading of
// the file: what it gives decides both the problems reported and the bindings used.
#ifndef QUORLIN_RCKEYS_KEYMAP_INI_INDEX_H
#define QUORLIN_RCKEYS_KEYMAP_INI_INDEX_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kMaxKeymapLine = 512;

struct KeymapProblem {
  int line = 0;  // 1-based; 0 for the file as a whole
  std::string message;
  bool operator==(const KeymapProblem&) const = default;
};

struct IniEntry {
  int line = 0;
  std::string key;    // trimmed
  std::string value;  // trimmed
};

struct IniSection {
  int line = 0;
  std::string name;  // as written between the brackets, trimmed
  std::vector<IniEntry> entries;
};

struct IniIndex {
  std::vector<IniSection> sections;
  std::vector<KeymapProblem> problems;
};

// The lines of text, each without its end: CR LF, LF or a lone CR.
std::vector<std::string_view> SplitIniLines(std::string_view text);

// Lines starting with ';' or '#' are comments. A line too long, a header without its "]", an
// entry without "=" or before the first header, a line with a NUL is a problem, and is left out
// of the sections.
IniIndex IndexIniText(std::string_view text);

#endif
