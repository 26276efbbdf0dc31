// SPDX-License-Identifier: MIT
// One sample buffer as the receiver check and the raw view show it: its samples as runs of
// marks (1) and spaces (0), its pulse count, and what the library's decoder makes of it.
// Windows-free.
#ifndef QUORLIN_HOST_BUFFER_VIEW_H
#define QUORLIN_HOST_BUFFER_VIEW_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class BufferVerdict {
  kKey,           // the decoder gave a code; its key byte goes to the host
  kNotFortyBytes,  // the library decodes buffers of exactly 40 bytes only
  kTooFewPulses,   // fewer than 32 pulses end inside the buffer
  kNoCode,         // 32 pulses whose code is all ones, which the decoder cannot tell from none
};

struct BufferView {
  size_t length = 0;
  // Completed pulses: runs of marks closed by a space, over every byte of the buffer.
  unsigned pulses = 0;
  std::optional<uint32_t> code;  // the decoder's code, when there is one
  BufferVerdict verdict = BufferVerdict::kNotFortyBytes;
  // "+6 -1 +2 -1 ...": a run of marks is +N, a run of spaces -N, most significant bit first.
  std::string runs;
};

BufferView ViewBuffer(const std::vector<uint8_t>& bytes);

// "32 pulses, code 0x00FF0CF3, key 0x0C", or "31 pulses, no key: fewer than 32 pulses".
std::string DescribeDecoding(const BufferView& view);

// The raw view's line: "buffer 3: 40 bytes: -3 +6 -1 ... -97: 32 pulses, code 0x00FF0CF3, key 0x0C".
std::string RawBufferLine(size_t number, const BufferView& view);

#endif
