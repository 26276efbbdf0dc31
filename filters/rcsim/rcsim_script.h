// SPDX-License-Identifier: MIT
// The receiver simulator's script: what the simulated remote control sends, one event a line.
// Windows-free, so that rcmon can check a script before the simulator reads it, and so that the
// parser builds natively for fuzzing.
//
//   # a comment; blank lines are ignored, and '#' starts a comment anywhere on a line
//   code 0xA55A3CC3   one 40-byte buffer holding the code as 32 pulses (EncodePulseCode)
//   raw 00FFA5...     one buffer holding exactly these bytes, as pairs of hex digits; spaces may
//                     separate the pairs, and no pairs at all is an empty buffer
//   wait 250          milliseconds before the next event, 0 to kRcSimMaxWaitMs
//   length 39         the next buffer is delivered with this many bytes, 0 to
//                     kRcSimMaxBufferBytes: truncated, or padded with zero bytes
//   fail get 0xE0     after the next buffer, the first read (get) of register 0xE0 fails;
//   fail set 0x2C     likewise for a write (set); registers 0xE0 and 0x2C; each line fails one
//                     more request of its kind
//   fail get 0xE0 always
//                     every read of 0xE0 fails, from the filter's creation on: a receiver whose
//                     register path is broken; needs no buffer below
//   arm               the receiver re-arms itself at once, as after a reset, so a script goes on
//                     after a fault that left it disarmed; after every buffer, with or without a
//                     wait, it streams faster than a host re-arms the receiver
//   type stream       the media type the output pin offers, once per script, anywhere in it:
//                     receiver  the project's receiver samples, 40-byte samples, no format (the
//                               default)
//                     stream    MEDIATYPE_Stream, MEDIASUBTYPE_None, 40-byte samples, no format
//                     variable  MEDIATYPE_Stream, MEDIASUBTYPE_None, variable sample size
//                     wave      MEDIATYPE_Audio, MEDIASUBTYPE_PCM, with a WAVEFORMATEX format
//                               block (8000 Hz, 8 bits, mono)
//                     none      no type at all: the pin connects to nothing
//                     The pin reads it as it connects, the buffers as the graph starts.
//
// The simulated receiver disarms itself as it sends each buffer and sends a buffer only while
// armed, so a buffer waits until the previous one's re-arm is done; wait, arm and the directives
// for the next buffer take effect as soon as they are reached. `length` and `fail` must be
// followed by a buffer somewhere below, and a buffer takes at most one `length`.
#ifndef QUORLIN_FILTERS_RCSIM_SCRIPT_H
#define QUORLIN_FILTERS_RCSIM_SCRIPT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "register_request.h"

// The simulator's allocator buffers hold this many bytes, so no buffer is longer.
constexpr size_t kRcSimMaxBufferBytes = 4096;
constexpr uint32_t kRcSimMaxWaitMs = 3600000;

// One register request that is made to fail.
struct RcSimFault {
  RegisterAccess access = RegisterAccess::kRead;
  uint32_t reg = 0;

  friend bool operator==(const RcSimFault&, const RcSimFault&) = default;
};

struct RcSimEvent {
  enum class Kind { kBuffer, kWait, kArm };
  Kind kind = Kind::kBuffer;
  std::vector<uint8_t> bytes;  // kBuffer: the buffer exactly as delivered, `length` applied
  uint32_t milliseconds = 0;   // kWait
  // kBuffer: the requests that fail once this buffer is sent, in script order.
  std::vector<RcSimFault> faults;
};

enum class RcSimMediaType { kReceiver, kStream, kVariable, kWave, kNone };

struct RcSimScript {
  bool ok = false;
  std::vector<RcSimEvent> events;
  RcSimMediaType mediaType = RcSimMediaType::kReceiver;
  // The requests that always fail (`fail ... always`), in script order.
  std::vector<RcSimFault> brokenRequests;
  // When !ok: "FILE:LINE: what is wrong", naming the first bad line. Nothing of the script runs.
  std::string error;
};

RcSimScript ParseRcSimScript(std::string_view text, std::string_view fileName);
// Reads and parses a file; an unreadable file is an error that names it.
RcSimScript LoadRcSimScript(const std::string& path);

#endif
