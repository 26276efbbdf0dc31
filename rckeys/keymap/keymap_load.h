// SPDX-License-Identifier: MIT
// A keymap file's bytes read as rckeys reads them: decoded, split into sections, the LIRC
// server's [lirc] and [buttons] taken out, the rest built into bindings, and every problem
// named with its line. Windows-free; the file itself is read by keymap_file.h.
#ifndef QUORLIN_RCKEYS_KEYMAP_KEYMAP_LOAD_H
#define QUORLIN_RCKEYS_KEYMAP_KEYMAP_LOAD_H

#include <string>
#include <string_view>
#include <vector>

#include "ini_index.h"
#include "keymap.h"
#include "lirc_config.h"

struct KeymapLoad {
  bool ok = false;  // the file was read and has no problem; only then may keymap be used
  Keymap keymap;
  LircConfig lirc;  // [lirc] and [buttons]
  std::vector<std::string> problems;  // "FILE:LINE: what", or "FILE: what" for the whole file
  std::vector<IniSection> sections;   // as read, for whoever shows or learns them
};

// bytes as the file named path holds them; the messages name path.
KeymapLoad ReadKeymapBytes(std::string_view bytes, const std::string& path);

#endif
