// SPDX-License-Identifier: MIT
// A keymap file: read once, in its encoding, for both its problems and its bindings, so that
// the two never disagree; each problem names its line: "FILE:LINE: what is wrong". Learned
// bindings are merged into it and written atomically, in the encoding it had.
#ifndef QUORLIN_RCKEYS_SYSTEM_KEYMAP_FILE_H
#define QUORLIN_RCKEYS_SYSTEM_KEYMAP_FILE_H

#include <string>
#include <vector>

#include "atomic_file.h"
#include "keymap_load.h"
#include "keymap_merge.h"

constexpr size_t kMaxKeymapBytes = 65536;

// path is UTF-8 and full; the messages name it so. The bytes are read as ReadKeymapBytes reads them.
KeymapLoad LoadKeymapFile(const std::string& path);

// Whether a Learn can be merged into the file: it is missing (and is then made) or reads as a
// keymap's text; if not, *error says why and how to save it.
bool CanLearnInto(const std::string& path, std::string* error);

// Merges the learned bindings into the file (MergeLearned), or makes it, and writes it
// atomically in its own encoding. A file that cannot be read as a keymap's text is left as it
// is. On failure, *error says why. failAt as for ReplaceFileAtomically.
bool WriteLearnedBindings(const std::string& path, const std::vector<LearnedBinding>& learned, std::string* error,
                          const WriteStep* failAt = nullptr);

#endif
