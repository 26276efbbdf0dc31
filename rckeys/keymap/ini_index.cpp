// SPDX-License-Identifier: MIT
#include "ini_index.h"

namespace {

// Splits keymap text into lines and sorts them into sections with their entries, or into problems.
// IndexIniText counts every line SplitIniLines gives, blank ones and comments included, so that
// the numbers match the file. A faulty line adds a problem and the walk goes on, so one pass
// reports them all. Keys and values are only cut out and trimmed; their meaning is not checked
// here.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

std::vector<std::string_view> SplitIniLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find_first_of("\r\n");
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    size_t next = end + 1;
    // CR LF is one end; taken as two it would add an empty line and shift the numbers after it.
    if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    text.remove_prefix(next);
  }
  return lines;
}

IniIndex IndexIniText(std::string_view text) {
  IniIndex index;
  int number = 0;
  for (std::string_view raw : SplitIniLines(text)) {
    ++number;
    auto problem = [&](std::string message) {
      index.problems.push_back({number, std::move(message)});
    };
    if (raw.size() > kMaxKeymapLine) {
      problem("the line is longer than " + std::to_string(kMaxKeymapLine) + " characters");
      continue;
    }
    if (raw.find('\0') != std::string_view::npos) {
      problem("the line holds a NUL character");
      continue;
    }
    std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // A lone "[" is caught here too, so size() - 2 below cannot wrap.
      if (line.back() != ']') {
        problem("a section header ends in \"]\"");
        continue;
      }
      index.sections.push_back({number, std::string(Trim(line.substr(1, line.size() - 2))), {}});
      continue;
    }
    // Only the first "=" splits, so a program's arguments may hold more of them.
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      problem("not a KEY=ACTION line");
      continue;
    }
    if (index.sections.empty()) {
      problem("a binding before the first [section]");
      continue;
    }
    index.sections.back().entries.push_back(
        {number, std::string(Trim(line.substr(0, equals))), std::string(Trim(line.substr(equals + 1)))});
  }
  return index;
}
