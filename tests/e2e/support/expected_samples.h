// SPDX-License-Identifier: MIT
// The sample buffers the receiver simulator is expected to deliver, built pulse by pulse from
// the script format: three 0 samples, then per bit, most significant first, six 1 samples for a
// 1 or two for a 0, each closed by one 0 sample.
#ifndef QUORLIN_TESTS_E2E_EXPECTED_SAMPLES_H
#define QUORLIN_TESTS_E2E_EXPECTED_SAMPLES_H

#include <cstdint>
#include <vector>

#include "pulse_samples.h"

inline std::vector<uint8_t> CodeSamples(uint32_t code) {
  SampleBuilder builder;
  builder.Zeros(3);
  for (int bit = 31; bit >= 0; --bit) builder.Pulse((code >> bit) & 1u ? 6 : 2);
  return builder.Bytes();
}

// The key a code carries: its third byte in arrival order.
constexpr uint8_t CodeKey(uint32_t code) { return static_cast<uint8_t>(code >> 8); }

#endif
