// SPDX-License-Identifier: MIT
// ParseRcSimScript on any text. Besides running clean under the sanitizers, a parse either
// fails with "FILE:LINE: ..." naming a line of the text and no events, or succeeds with events
// inside the script's limits; and the events written back as a script parse to the same events.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "rcsim_script.h"

namespace {

// Given to both parses, and expected by CheckFailure at the start of every error.
constexpr std::string_view kFileName = "fuzz.rcsim";

// The longest result, 0xFFFFFFFF, takes 11 characters with its terminator, so the array never cuts
// a value short. 224 becomes 0xE0.
std::string HexWord(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
  return text;
}

// One line per event; buffers as raw bytes, each after the fail lines that belong to it.
std::string Render(const RcSimScript& script) {
  std::string text;
  for (const RcSimEvent& event : script.events) {
    switch (event.kind) {
      case RcSimEvent::Kind::kWait:
        text += "wait " + std::to_string(event.milliseconds) + "\n";
        break;
      case RcSimEvent::Kind::kArm:
        text += "arm\n";
        break;
      case RcSimEvent::Kind::kBuffer: {
        for (const RcSimFault& fault : event.faults) {
          text += std::string("fail ") + (fault.access == RegisterAccess::kRead ? "get " : "set ") +
                  HexWord(fault.reg) + "\n";
        }
        text += "raw ";
        // Two digits and the terminator. Bytes 0x0F and 0xA0 are written as 0FA0, with the leading
        // zero kept so that each byte stays two digits.
        char pair[3];
        for (uint8_t byte : event.bytes) {
          std::snprintf(pair, sizeof pair, "%02X", byte);
          text += pair;
        }
        text += "\n";
        break;
      }
    }
  }
  return text;
}

// Compares every field whatever the kind, so a value that turns up in a field the kind does not
// use also counts as a difference. The size check comes first because the loop indexes both lists
// by the length of a.
bool SameEvents(const RcSimScript& a, const RcSimScript& b) {
  if (a.events.size() != b.events.size()) return false;
  for (size_t i = 0; i < a.events.size(); ++i) {
    const RcSimEvent& x = a.events[i];
    const RcSimEvent& y = b.events[i];
    if (x.kind != y.kind || x.bytes != y.bytes || x.milliseconds != y.milliseconds ||
        x.faults != y.faults) {
      return false;
    }
  }
  return true;
}

void CheckFailure(const RcSimScript& script, std::string_view text) {
  QUORLIN_FUZZ_CHECK(script.events.empty(), "a failed parse kept %zu events", script.events.size());
  const std::string prefix = std::string(kFileName) + ":";
  // An error shorter than the prefix simply compares unequal.
  QUORLIN_FUZZ_CHECK(script.error.compare(0, prefix.size(), prefix) == 0, "error '%s'",
                     script.error.c_str());
  // Reads the line number by hand from just after the prefix. For "fuzz.rcsim:3: ..." it starts at
  // index 11, reads 3 and stops at the colon at index 12.
  size_t digits = prefix.size();
  unsigned long line = 0;
  while (digits < script.error.size() && script.error[digits] >= '0' && script.error[digits] <= '9') {
    line = line * 10 + static_cast<unsigned long>(script.error[digits++] - '0');
    // A text has at most one line more than it has bytes, so a larger number is already wrong.
    // Stopping here keeps a long run of digits from overflowing, and the check below still fails
    // because line exceeds lines.
    if (line > text.size() + 1) break;
  }
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  // An error without digits leaves line at 0 and fails the first condition. The size test must
  // come before the index.
  QUORLIN_FUZZ_CHECK(line >= 1 && line <= lines && digits < script.error.size() &&
                         script.error[digits] == ':',
                     "error '%s' names no line of a %zu-line text", script.error.c_str(), lines);
}

void CheckEvents(const RcSimScript& script) {
  QUORLIN_FUZZ_CHECK(script.error.empty(), "a good parse has error '%s'", script.error.c_str());
  for (const RcSimEvent& event : script.events) {
    QUORLIN_FUZZ_CHECK(event.bytes.size() <= kRcSimMaxBufferBytes, "buffer of %zu bytes",
                       event.bytes.size());
    QUORLIN_FUZZ_CHECK(event.milliseconds <= kRcSimMaxWaitMs, "wait of %u ms",
                       static_cast<unsigned>(event.milliseconds));
    for (const RcSimFault& fault : event.faults) {
      QUORLIN_FUZZ_CHECK(fault.reg == 0xE0 || fault.reg == 0x2C, "fault on register 0x%X",
                         static_cast<unsigned>(fault.reg));
    }
    // Render writes only the fields that belong to an event's kind. Anything stored in the others
    // would be lost in the rendered script, so it is reported here, before the round trip.
    if (event.kind != RcSimEvent::Kind::kBuffer) {
      QUORLIN_FUZZ_CHECK(event.bytes.empty() && event.faults.empty(), "a wait or arm with bytes or faults");
    }
    if (event.kind != RcSimEvent::Kind::kWait) {
      QUORLIN_FUZZ_CHECK(event.milliseconds == 0, "a buffer or arm with a wait time");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The view has no terminating null, so the parser must stay within its size.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const RcSimScript script = ParseRcSimScript(text, kFileName);
  if (!script.ok) {
    CheckFailure(script, text);
    return 0;
  }
  CheckEvents(script);

  // Only the events are compared, not the two texts, because Render has a single spelling for each
  // kind of event and writes every buffer as raw bytes.
  const std::string rendered = Render(script);
  const RcSimScript again = ParseRcSimScript(rendered, kFileName);
  // Prints the rendered script first, since the check below aborts. Events are compared only if
  // the second parse succeeded.
  if (!again.ok || !SameEvents(script, again)) {
    std::fprintf(stderr, "written back as:\n%s\n", rendered.c_str());
    if (!again.ok) std::fprintf(stderr, "which fails: %s\n", again.error.c_str());
  }
  QUORLIN_FUZZ_CHECK(again.ok && SameEvents(script, again), "events do not survive a round trip");
  return 0;
}
