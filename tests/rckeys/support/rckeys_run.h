// SPDX-License-Identifier: MIT
// What rckeys' test programs share: running rckeys, the scripts and keymaps they hand it.
#ifndef QUORLIN_TESTS_RCKEYS_RCKEYS_RUN_H
#define QUORLIN_TESTS_RCKEYS_RCKEYS_RUN_H

#include <windows.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "simulator_script.h"

inline constexpr char kRckeys[] = "rckeys.exe";
inline constexpr DWORD kRunLimitMs = 45000;
// For a run that needs no remote control, well within the watchdog's time.
inline constexpr DWORD kQuickRunLimitMs = 20000;

using Lines = std::vector<std::string>;

// A remote-control code whose key byte is key.
inline std::string Key(uint8_t key) {
  return CodeLine(0x00FF0000u | (static_cast<uint32_t>(key) << 8) | static_cast<uint8_t>(~key));
}

inline std::string Keys(std::initializer_list<uint8_t> keys, unsigned gapMs = 0) {
  std::string script;
  for (uint8_t key : keys) script += Key(key) + (gapMs ? WaitLine(gapMs) : "");
  return script;
}

// A file of the test's own, deleted with the object.
class TempFile {
 public:
  TempFile(const std::string& text, const char* extension) : path_(WriteTemporaryFile(text, extension)) {}
  ~TempFile() { DeleteFileA(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& Path() const { return path_; }
  void Rewrite(const std::string& text) const {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
  }
  std::string Text() const {
    std::ifstream file(path_, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

 private:
  std::string path_;
};

inline Lines SplitLines(const std::string& text) {
  Lines lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

#endif
