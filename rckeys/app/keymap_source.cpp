// SPDX-License-Identifier: MIT
#include "keymap_source.h"

#include "keymap_file.h"
#include "paths.h"
#include "wide_text.h"

// Compares the keymap file's existence, write time and size with those of the last read, and loads
// it again only when one differs.
KeymapSource::Stamp KeymapSource::Current() const {
  Stamp stamp;
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (GetFileAttributesExW(FileApiPath(WideFromUtf8(path_)).c_str(), GetFileExInfoStandard, &data)) {
    stamp.exists = true;
    stamp.written = data.ftLastWriteTime;
    stamp.size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }
  return stamp;
}

bool KeymapSource::Refresh() {
  // Taken before the load, so that a write landing during it shows as a difference at the next
  // Refresh.
  Stamp now = Current();
  if (read_ && read_->exists == now.exists && read_->size == now.size &&
      CompareFileTime(&read_->written, &now.written) == 0) {
    return false;
  }
  read_ = now;
  KeymapLoad load = LoadKeymapFile(path_);
  problems_ = std::move(load.problems);
  keymap_ = std::move(load.keymap);
  lirc_ = std::move(load.lirc);
  usable_ = load.ok;
  return true;
}
