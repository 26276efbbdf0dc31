// SPDX-License-Identifier: MIT
// KeymapSource: the keymap file, read again whenever it changes.
//
// Ownership: owns the keymap it last read well; Usable stays valid until the next Refresh.
// Thread affinity: one thread.
#ifndef QUORLIN_RCKEYS_APP_KEYMAP_SOURCE_H
#define QUORLIN_RCKEYS_APP_KEYMAP_SOURCE_H

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "keymap.h"
#include "lirc_config.h"

class KeymapSource {
 public:
  explicit KeymapSource(std::string path) : path_(std::move(path)) {}
  KeymapSource(const KeymapSource&) = delete;
  KeymapSource& operator=(const KeymapSource&) = delete;

  // Reads the file if it was never read or its time or size changed since; true when it read.
  bool Refresh();
  // Null while the file has problems, or cannot be read.
  const Keymap* Usable() const { return usable_ ? &keymap_ : nullptr; }
  // The LIRC server's sections, null likewise.
  const LircConfig* Lirc() const { return usable_ ? &lirc_ : nullptr; }
  // "FILE:LINE: what", from the last read.
  const std::vector<std::string>& Problems() const { return problems_; }
  const std::string& Path() const { return path_; }

 private:
  struct Stamp {
    bool exists = false;
    FILETIME written = {};
    ULONGLONG size = 0;
  };
  Stamp Current() const;

  std::string path_;
  std::optional<Stamp> read_;
  Keymap keymap_;
  LircConfig lirc_;
  bool usable_ = false;
  std::vector<std::string> problems_;
};

#endif
