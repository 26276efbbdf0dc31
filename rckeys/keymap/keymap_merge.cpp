// SPDX-License-Identifier: MIT
#include "keymap_merge.h"

#include <cstdio>
#include <functional>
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

std::string Line(uint8_t key, const std::string& value) {
  char text[8];
  std::snprintf(text, sizeof(text), "0x%02X", key);
  return std::string(text) + "=" + value;
}

bool IsHeaderOf(std::string_view line, std::string_view section) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
  std::string name(Trim(line.substr(1, line.size() - 2)));
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return name == section;
}

// Each line with the end it had, so that the text stays byte for byte where nothing changes;
// and the lines added after it.
struct Piece {
  std::string line;
  std::string end;
  bool drop = false;
  std::string added;
};

std::vector<Piece> Pieces(std::string_view text) {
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
  return pieces;
}

// What one section of the text is to hold: each key's new value, in order; a line of a key
// takes its value in its place, another key's line with the same value goes, and so does each
// line of a key in forget. What is left is added after the section's last entry.
struct SectionChange {
  std::string_view section;
  std::vector<std::pair<uint8_t, std::string>> values;
  std::function<bool(std::string_view written, const std::string& value)> same;
  std::vector<uint8_t> forget;
};

struct SectionResult {
  bool found = false;
  std::vector<uint8_t> dropped;  // the keys whose lines went for another key's same value
  std::string unplaced;          // the lines left for a section of their own
};

SectionResult Apply(std::vector<Piece>& pieces, const SectionChange& change, std::string_view lineEnd) {
  SectionResult result;
  std::vector<bool> placed(change.values.size());
  std::optional<size_t> lastEntry;  // of the first such section
  int section = 0;                  // 0 before it, 1 in it, 2 after it
  for (size_t i = 0; i < pieces.size() && section != 2; ++i) {
    std::string_view line = Trim(pieces[i].line);
    if (!line.empty() && line.front() == '[') {
      if (section == 1) section = 2;
      if (section == 0 && IsHeaderOf(line, change.section)) {
        section = 1;
        lastEntry = i;
      }
      continue;
    }
    if (section != 1 || line.empty() || line.front() == ';' || line.front() == '#') continue;
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::optional<uint8_t> key = ParseKeyByte(line.substr(0, equals));
    std::string_view written = Trim(line.substr(equals + 1));
    lastEntry = i;
    if (key) {
      for (uint8_t forgotten : change.forget) pieces[i].drop = pieces[i].drop || forgotten == *key;
    }
    for (size_t k = 0; k < change.values.size(); ++k) {
      if (key && *key == change.values[k].first) {
        if (placed[k]) {
          pieces[i].drop = true;
        } else {
          pieces[i].line = Line(change.values[k].first, change.values[k].second);
          pieces[i].drop = false;
          placed[k] = true;
        }
        break;
      }
      if (change.same(written, change.values[k].second)) {
        pieces[i].drop = true;
        if (key) result.dropped.push_back(*key);
        break;
      }
    }
  }
  result.found = lastEntry.has_value();
  std::string added;
  for (size_t k = 0; k < change.values.size(); ++k) {
    if (!placed[k]) added += Line(change.values[k].first, change.values[k].second) + std::string(lineEnd);
  }
  if (added.empty()) return result;
  if (lastEntry) {
    Piece& last = pieces[*lastEntry];
    if (last.end.empty() && last.added.empty() && !last.drop) last.added += lineEnd;
    last.added += added;
  } else {
    result.unplaced = added;
  }
  return result;
}

}  // namespace

std::vector<LearnedBinding> LearnedBindingsOf(const std::vector<IniSection>& sections) {
  std::vector<LearnedBinding> bindings;
  for (const IniSection& section : sections) {
    if (!IsHeaderOf("[" + section.name + "]", "keys")) continue;
    for (const IniEntry& entry : section.entries) {
      if (std::optional<uint8_t> key = ParseKeyByte(entry.key)) bindings.push_back({*key, entry.value});
    }
    break;
  }
  return bindings;
}

std::string MergeLearned(std::string_view text, const std::vector<LearnedBinding>& learned,
                         std::string_view lineEnd) {
  std::vector<Piece> pieces = Pieces(text);

  SectionChange keys{"keys", {}, &SameAction, {}};
  for (const LearnedBinding& binding : learned) keys.values.emplace_back(binding.key, binding.action);
  const SectionResult keysResult = Apply(pieces, keys, lineEnd);

  // LIRC's names follow: a learned button takes its action's name, which no other button keeps,
  // and a button that lost its action to a learned one loses its name too.
  SectionChange buttons{"buttons", {}, [](std::string_view written, const std::string& name) { return written == name; }, {}};
  for (const LearnedBinding& binding : learned) {
    if (!binding.lircButton.empty()) buttons.values.emplace_back(binding.key, binding.lircButton);
  }
  for (uint8_t old : keysResult.dropped) {
    bool learnedAgain = false;
    for (const LearnedBinding& binding : learned) learnedAgain = learnedAgain || binding.key == old;
    if (!learnedAgain) buttons.forget.push_back(old);
  }
  if (!buttons.values.empty()) Apply(pieces, buttons, lineEnd);  // only where [buttons] is

  std::string merged;
  for (const Piece& piece : pieces) {
    if (!piece.drop) merged += piece.line + piece.end;
    merged += piece.added;
  }
  if (!keysResult.unplaced.empty()) {
    if (!merged.empty() && merged.back() != '\n' && merged.back() != '\r') merged += lineEnd;
    merged += "[keys]" + std::string(lineEnd) + keysResult.unplaced;
  }
  return merged;
}
