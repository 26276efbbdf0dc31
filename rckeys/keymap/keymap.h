// SPDX-License-Identifier: MIT
// A keymap: the [keys] section's bindings of key bytes to actions, and a section per program,
// named by its executable, whose bindings override them while that program is in the
// foreground. Windows-free.
#ifndef QUORLIN_RCKEYS_KEYMAP_KEYMAP_H
#define QUORLIN_RCKEYS_KEYMAP_KEYMAP_H

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "action.h"
#include "ini_index.h"

constexpr char kDefaultSection[] = "keys";

class Keymap {
 public:
  // The action for key while program, an executable's file name ("vlc.exe", any case; empty
  // when not known), is in the foreground: its section's binding, else that of [keys], else
  // none.
  const Action& Lookup(std::string_view program, uint8_t key) const;
  // Sets a binding; section is "keys" or an executable's file name.
  void Bind(std::string_view section, uint8_t key, Action action);

 private:
  using Bindings = std::array<std::optional<Action>, 256>;
  std::map<std::string, Bindings> sections_;  // by lower-case name
};

struct KeymapBuild {
  Keymap keymap;
  std::vector<KeymapProblem> problems;  // in line order; the keymap is not to be used if any
};

// Checks every section name and binding. Each problem names its line.
KeymapBuild BuildKeymap(const std::vector<IniSection>& sections);

// Whether name can be a program's section: an executable's file name, NAME.exe, no path.
bool IsProgramSectionName(std::string_view name);

#endif
