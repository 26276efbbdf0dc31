// A keymap file read and written with the platform's profile functions. Its text is indexed
// as well, so that each problem names its line: "FILE:LINE: what is wrong".
#ifndef QUORLIN_RCKEYS_SYSTEM_KEYMAP_FILE_H
#define QUORLIN_RCKEYS_SYSTEM_KEYMAP_FILE_H

#include <string>
#include <utility>
#include <vector>

#include "keymap.h"
#include "lirc_config.h"

constexpr size_t kMaxKeymapBytes = 65536;

struct KeymapLoad {
  bool ok = false;  // the file was read and has no problem; only then may keymap be used
  Keymap keymap;
  LircConfig lirc;  // [lirc] and [buttons]
  std::vector<std::string> problems;  // "FILE:LINE: what", or "FILE: what" for the whole file
};

// path is UTF-8, as given; the messages name it so.
KeymapLoad LoadKeymapFile(const std::string& path);

// Replaces the file's [keys] section with these KEY=ACTION entries, in order, and leaves its
// other sections be; makes the file if there is none. On failure, *error says why.
bool WriteKeysSection(const std::string& path,
                      const std::vector<std::pair<std::string, std::string>>& entries,
                      std::string* error);

#endif
