// SPDX-License-Identifier: MIT
// A whole keymap file's bytes, read as rckeys reads them: besides running clean under the
// sanitizers, only a line enabled=1 in [lirc] turns the LIRC server on, only an explicit
// address= line takes it off loopback, only a port= line moves it off 8765, its client limit
// stays 1 to 60, and a file with problems is never usable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "keymap_load.h"
#include "keymap_text.h"

namespace {

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Whether a line "NAME = VALUE" (value as given, or any when empty) stands in a [lirc] section
// of the text, in any case and with any spaces around.
bool LircLine(std::string_view text, std::string_view name, std::string_view value) {
  bool inLirc = false;
  for (std::string_view line : SplitIniLines(text)) {
    // A line with a NUL, or over 512 bytes, is a problem and left out: the section goes on.
    if (line.find('\0') != std::string_view::npos || line.size() > 512) continue;
    const std::string trimmed = Trimmed(line);
    // A header is a whole line "[NAME]"; one without its "]" is a problem of its own, and the
    // section before goes on.
    if (!trimmed.empty() && trimmed.front() == '[') {
      if (trimmed.back() == ']') inLirc = Lower(Trimmed(std::string_view(trimmed).substr(1, trimmed.size() - 2))) == "lirc";
      continue;
    }
    const size_t equals = trimmed.find('=');
    if (!inLirc || equals == std::string::npos) continue;
    if (Lower(Trimmed(std::string_view(trimmed).substr(0, equals))) != name) continue;
    if (value.empty() || Trimmed(std::string_view(trimmed).substr(equals + 1)) == value) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const KeymapLoad load = ReadKeymapBytes(bytes, "C:\\fuzz\\rckeys.ini");
  QUORLIN_FUZZ_CHECK(load.ok == load.problems.empty(), "usable with problems, or unusable without");
  const KeymapText text = DecodeKeymapText(bytes);
  if (!text.ok) {
    QUORLIN_FUZZ_CHECK(!load.ok && !load.lirc.enabled, "an undecodable file enabled the server");
    return 0;
  }
  const LircConfig& lirc = load.lirc;
  if (lirc.enabled) {
    QUORLIN_FUZZ_CHECK(LircLine(text.text, "enabled", "1"), "the server is on without enabled=1 in [lirc]");
  }
  if (lirc.address[0] != 127) {
    QUORLIN_FUZZ_CHECK(LircLine(text.text, "address", ""), "off loopback without an address= line in [lirc]");
  }
  if (lirc.port != 8765) {
    QUORLIN_FUZZ_CHECK(LircLine(text.text, "port", ""), "port %u without a port= line in [lirc]", lirc.port);
  }
  QUORLIN_FUZZ_CHECK(lirc.clients >= 1 && lirc.clients <= 60, "a client limit of %u", lirc.clients);
  return 0;
}
