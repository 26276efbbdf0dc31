// SPDX-License-Identifier: MIT
// Encodes a 32-bit code as the receiver would sample it: the inverse of DecodePulseSamples.
// Used by the receiver simulator and by round-trip tests.
#ifndef QUORLIN_KEYS_PULSE_ENCODER_H
#define QUORLIN_KEYS_PULSE_ENCODER_H

#include <array>
#include <cstdint>

#include "pulse_decoder.h"

using PulseBuffer = std::array<uint8_t, kPulseBufferBytes>;

constexpr unsigned kEncodedLeadingZeros = 3;
constexpr unsigned kEncodedOneSamples = 6;   // at least kPulseOneMinSamples
constexpr unsigned kEncodedZeroSamples = 2;  // below kPulseOneMinSamples
static_assert(kEncodedOneSamples >= kPulseOneMinSamples && kEncodedZeroSamples < kPulseOneMinSamples);
static_assert(kEncodedLeadingZeros + kPulseCodeBits * (kEncodedOneSamples + 1) <=
                  kPulseBufferBytes * kPulseSamplesPerByte,
              "the longest code must fit in one buffer");

// Three 0 samples, then one pulse per bit, most significant first, each closed by one 0 sample;
// the rest of the buffer is 0.
PulseBuffer EncodePulseCode(uint32_t code);

#endif
