// SPDX-License-Identifier: MIT
// A deliberately literal decoder of receiver pulse samples, the yardstick for DecodePulseSamples
// in differential tests, fuzzing and benchmarks. It is slow and allocates; it must stay easy to
// check by eye, not fast.
#ifndef QUORLIN_TESTS_REFERENCE_DECODER_H
#define QUORLIN_TESTS_REFERENCE_DECODER_H

#include <cstdint>

struct ReferenceDecode {
  uint32_t code = 0xFFFFFFFFu;
  // Index (0 to 319) of the 0 sample that closed the 32nd pulse, or -1 when there is no code.
  // A decoder that stops at the 32nd pulse needs no byte after lastSample / 8.
  int lastSample = -1;
};

// Same contract as DecodePulseSamples: 40 bytes of 320 one-bit samples, most significant bit
// first; a pulse is a run of 1 samples closed by a 0, and a run of 5 or more is a 1 bit.
ReferenceDecode ReferenceDecodePulseSamples(const uint8_t* samples, int32_t length);

#endif
