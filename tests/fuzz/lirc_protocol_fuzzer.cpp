// SPDX-License-Identifier: MIT
// What a LIRC client sends rckeys, as bytes in any pieces: the line reader gives the same lines
// fed whole or in pieces, never one over 256 bytes, and refuses exactly where a line passes
// them; each line's answer is one reply packet, framed as lircd frames it, that echoes the line;
// only VERSION and LIST ever succeed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "lirc_protocol.h"

namespace {

struct Fed {
  std::vector<std::string> lines;
  bool ok = true;
};

// Pieces of 1 to 64 bytes, their lengths drawn from seed.
Fed FeedInPieces(std::string_view bytes, uint32_t seed) {
  Fed fed;
  LircLineReader reader;
  while (!bytes.empty() && fed.ok) {
    seed = seed * 1103515245u + 12345u;
    const size_t size = std::min<size_t>(bytes.size(), 1 + (seed >> 16) % 64);
    fed.ok = reader.Feed(bytes.substr(0, size), &fed.lines);
    bytes.remove_prefix(size);
  }
  return fed;
}

// The lines as the protocol defines them: up to each "\n"; the first one past the cap ends it.
Fed Expected(std::string_view bytes) {
  Fed fed;
  for (;;) {
    const size_t end = bytes.find('\n');
    const std::string_view line = bytes.substr(0, end);
    if (line.size() > 256) {
      fed.ok = false;
      return fed;
    }
    if (end == std::string_view::npos) return fed;
    fed.lines.emplace_back(line);
    bytes.remove_prefix(end + 1);
  }
}

void CheckAnswer(const std::string& line, const LircRemote& remote) {
  const std::string answer = AnswerLircCommand(line, remote, "rckeys fuzz");
  const std::string head = "BEGIN\n" + line + "\n";
  QUORLIN_FUZZ_CHECK(answer.compare(0, head.size(), head) == 0, "the reply does not echo the line");
  std::vector<std::string_view> rest;
  std::string_view text(answer);
  text.remove_prefix(head.size());
  while (!text.empty()) {
    const size_t end = text.find('\n');
    QUORLIN_FUZZ_CHECK(end != std::string_view::npos, "the reply's last line has no end");
    rest.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  QUORLIN_FUZZ_CHECK(rest.size() >= 2 && rest.back() == "END", "the reply does not end with END");
  const bool success = rest[0] == "SUCCESS";
  QUORLIN_FUZZ_CHECK(success || rest[0] == "ERROR", "no SUCCESS or ERROR: %.*s", static_cast<int>(rest[0].size()),
                     rest[0].data());
  if (rest.size() > 2) {
    QUORLIN_FUZZ_CHECK(rest[1] == "DATA" && rest.size() >= 4, "what follows the result is not DATA n");
    const std::string count(rest[2]);
    QUORLIN_FUZZ_CHECK(!count.empty() && count.find_first_not_of("0123456789") == std::string::npos &&
                           std::stoul(count) == rest.size() - 4,
                       "DATA's count %s is not its %zu lines", count.c_str(), rest.size() - 4);
  }
  const LircCommandKind kind = ParseLircCommand(line).kind;
  if (success) {
    QUORLIN_FUZZ_CHECK(kind == LircCommandKind::kVersion || kind == LircCommandKind::kList,
                       "a command other than VERSION or LIST succeeded");
  } else {
    QUORLIN_FUZZ_CHECK(rest.size() == 5, "an error without its one message");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Fed expected = Expected(bytes);

  Fed whole;
  LircLineReader reader;
  whole.ok = reader.Feed(bytes, &whole.lines);
  const uint32_t seed = size == 0 ? 0 : data[0] | static_cast<uint32_t>(data[size - 1]) << 8;
  const Fed pieces = FeedInPieces(bytes, seed);
  for (const Fed* fed : {static_cast<const Fed*>(&whole), &pieces}) {
    const char* how = fed == &whole ? "whole" : "in pieces";
    QUORLIN_FUZZ_CHECK(fed->ok == expected.ok, "fed %s, the reader %s", how,
                       expected.ok ? "refused a stream within the cap" : "took a line over 256 bytes");
    QUORLIN_FUZZ_CHECK(fed->lines == expected.lines, "fed %s, %zu lines instead of %zu", how, fed->lines.size(),
                       expected.lines.size());
  }

  LircRemote remote;
  remote.name = "quorlin";
  remote.buttons[0x0C] = "KEY_POWER";
  remote.buttons[0xFF] = "KEY_MUTE";
  for (const std::string& line : expected.lines) CheckAnswer(line, remote);
  return 0;
}
