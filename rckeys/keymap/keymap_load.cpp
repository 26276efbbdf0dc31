// SPDX-License-Identifier: MIT
#include "keymap_load.h"

#include <algorithm>

#include "keymap_text.h"

// Turns a keymap file's bytes into bindings and LIRC settings by passing them through decoding,
// indexing, the LIRC split and the keymap build. Undecodable text stops it at once with one
// problem for the whole file; later stages all run, so one load reports the problems of each.
KeymapLoad ReadKeymapBytes(std::string_view bytes, const std::string& path) {
  KeymapLoad load;
  KeymapText text = DecodeKeymapText(bytes);
  if (!text.ok) {
    load.problems.push_back(path + ": " + text.error);
    return load;
  }
  IniIndex index = IndexIniText(text.text);
  // Must come before BuildKeymap, which would otherwise check [lirc] and [buttons] as program
  // sections.
  LircConfigBuild lirc = TakeLircSections(&index.sections);
  KeymapBuild build = BuildKeymap(index.sections);
  std::vector<KeymapProblem> problems = index.problems;
  problems.insert(problems.end(), build.problems.begin(), build.problems.end());
  problems.insert(problems.end(), lirc.problems.begin(), lirc.problems.end());
  // Stable, so problems on one line stay in the order index, keymap, LIRC.
  std::stable_sort(problems.begin(), problems.end(),
                   [](const KeymapProblem& a, const KeymapProblem& b) { return a.line < b.line; });
  for (const KeymapProblem& problem : problems) {
    load.problems.push_back(path + ":" + std::to_string(problem.line) + ": " + problem.message);
  }
  bool bindings = false;
  // The LIRC sections are already gone, so a file with only [buttons] entries still counts as
  // empty.
  for (const IniSection& section : index.sections) bindings = bindings || !section.entries.empty();
  if (load.problems.empty() && !bindings) {
    load.problems.push_back(path + ": binds no button (an empty keymap); rckeys --learn FILE writes one");
  }
  load.ok = load.problems.empty();
  load.keymap = std::move(build.keymap);
  load.sections = std::move(index.sections);
  load.lirc = std::move(lirc.config);
  return load;
}
