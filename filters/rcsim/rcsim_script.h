// The receiver simulator's script: what the simulated remote control sends, one event a line.
// Windows-free, so that rcmon can check a script before the simulator reads it, and so that the
// parser builds natively for fuzzing.
//
//   # a comment; blank lines are ignored
//   code 0xA55A3CC3   one 40-byte buffer holding the code as 32 pulses
//   raw 00FFA5...     one buffer holding exactly these bytes (any count, 0 included)
//   wait 250          milliseconds before the next event
#ifndef QUORLIN_FILTERS_RCSIM_SCRIPT_H
#define QUORLIN_FILTERS_RCSIM_SCRIPT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct RcSimEvent {
  enum class Kind { kBuffer, kWait };
  Kind kind = Kind::kBuffer;
  std::vector<uint8_t> bytes;  // kBuffer: the buffer exactly as delivered
  uint32_t milliseconds = 0;   // kWait
};

struct RcSimScript {
  bool ok = false;
  std::vector<RcSimEvent> events;
  // When !ok: "FILE:LINE: what is wrong", naming the first bad line. Nothing of the script runs.
  std::string error;
};

RcSimScript ParseRcSimScript(std::string_view text, std::string_view fileName);
// Reads and parses a file; an unreadable file is an error that names it.
RcSimScript LoadRcSimScript(const std::string& path);

#endif
