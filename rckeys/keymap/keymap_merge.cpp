// SPDX-License-Identifier: MIT
#include "keymap_merge.h"

#include <cstdio>
#include <optional>

#include "binding_parser.h"
#include "ini_index.h"

namespace {

// Writes learned bindings into existing keymap text and keeps the other lines as they were.
// MergeLearned cuts the text into lines with their ends, rewrites or drops lines of the first
// [keys] section, then joins them again, adding the bindings that found no line to replace.
// LearnedBindingsOf goes the other way and reads that section's bindings out of an index.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Compared after parsing, so spelling does not matter: "shift+ctrl+a" equals "ctrl+shift+A". Text
// that does not parse equals nothing, not even itself.
bool SameAction(std::string_view a, std::string_view b) {
  ParsedAction first = ParseAction(a);
  ParsedAction second = ParseAction(b);
  return first.ok && second.ok && first.action == second.action;
}

std::string Line(const LearnedBinding& binding) {
  char key[8];
  std::snprintf(key, sizeof(key), "0x%02X", binding.key);
  return std::string(key) + "=" + binding.action;
}

bool IsKeysHeader(std::string_view line) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
  std::string name(Trim(line.substr(1, line.size() - 2)));
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return name == "keys";
}

}  // namespace

std::vector<LearnedBinding> LearnedBindingsOf(const std::vector<IniSection>& sections) {
  std::vector<LearnedBinding> bindings;
  for (const IniSection& section : sections) {
    // The brackets are put back so that IsKeysHeader can compare the name in any case.
    if (!IsKeysHeader("[" + section.name + "]")) continue;
    for (const IniEntry& entry : section.entries) {
      // An entry whose key is not a byte is passed over; its action is copied as text, unchecked.
      if (std::optional<uint8_t> key = ParseKeyByte(entry.key)) bindings.push_back({*key, entry.value});
    }
    break;
  }
  return bindings;
}

std::string MergeLearned(std::string_view text, const std::vector<LearnedBinding>& learned,
                         std::string_view lineEnd) {
  // Each line with the end it had, so that the text stays byte for byte where nothing changes.
  struct Piece {
    std::string line;
    std::string end;
    bool drop = false;
  };
  std::vector<Piece> pieces;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find_first_of("\r\n", at);
    Piece piece;
    piece.line = std::string(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) {
      at = text.size();
    } else {
      size_t next = end + 1;
      if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
      piece.end = std::string(text.substr(end, next - end));
      at = next;
    }
    pieces.push_back(std::move(piece));
  }

  // Set once a line has been rewritten for that learned binding; those left unset are added below.
  std::vector<bool> placed(learned.size());
  std::optional<size_t> lastBinding;  // of the first [keys]
  int section = 0;                    // 0 before it, 1 in it, 2 after it
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::string_view line = Trim(pieces[i].line);
    if (!line.empty() && line.front() == '[') {
      // Any later header ends the section, even a second [keys], whose lines stay untouched.
      if (section == 1) section = 2;
      if (section == 0 && IsKeysHeader(line)) {
        section = 1;
        // The header stands in until a binding is found, so an empty section gets its new lines
        // right beneath it.
        lastBinding = i;
      }
      continue;
    }
    if (section != 1 || line.empty() || line.front() == ';' || line.front() == '#') continue;
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::optional<uint8_t> key = ParseKeyByte(line.substr(0, equals));
    std::string_view value = Trim(line.substr(equals + 1));
    lastBinding = i;
    for (size_t k = 0; k < learned.size(); ++k) {
      if (key && *key == learned[k].key) {
        if (placed[k]) {
          pieces[i].drop = true;
        } else {
          pieces[i].line = Line(learned[k]);
          placed[k] = true;
        }
        break;
      }
      if (SameAction(value, learned[k].action)) {
        pieces[i].drop = true;
        break;
      }
    }
  }

  std::string added;
  for (size_t k = 0; k < learned.size(); ++k) {
    if (!placed[k]) added += Line(learned[k]) + std::string(lineEnd);
  }
  std::string merged;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i].drop) merged += pieces[i].line + pieces[i].end;
    // Tested for a dropped line too, since the new lines still belong at its place.
    if (lastBinding && i == *lastBinding && !added.empty()) {
      // The text's last line may lack an end; without one the first new binding would run on from
      // it.
      if (pieces[i].end.empty()) merged += lineEnd;
      merged += added;
      added.clear();
    }
  }
  // Still filled only when no [keys] header was found, so the section is appended whole.
  if (!added.empty()) {
    if (!merged.empty() && merged.back() != '\n' && merged.back() != '\r') merged += lineEnd;
    merged += "[keys]" + std::string(lineEnd) + added;
  }
  return merged;
}
