// SPDX-License-Identifier: MIT
// Decodes one buffer of receiver pulse samples into a 32-bit remote-control code.
#ifndef QUORLIN_KEYS_PULSE_DECODER_H
#define QUORLIN_KEYS_PULSE_DECODER_H

#include <cstdint>

// The receiver's buffer: 320 one-bit samples, byte 0 first, most significant bit first.
constexpr int32_t kPulseBufferBytes = 40;
constexpr int kPulseSamplesPerByte = 8;
// A pulse is a run of 1 samples closed by a 0; a run this long or longer is a 1 bit.
constexpr unsigned kPulseOneMinSamples = 5;
constexpr unsigned kPulseCodeBits = 32;
// Returned when the buffer holds no complete code. A code of all ones cannot be told from it.
constexpr uint32_t kNoPulseCode = 0xFFFFFFFFu;

// Returns the code, its first pulse as the most significant bit, or kNoPulseCode when length is
// not kPulseBufferBytes, samples is null, or fewer than 32 pulses end inside the buffer.
// Reads no byte past the 32nd pulse.
uint32_t DecodePulseSamples(const uint8_t* samples, int32_t length);

// The key byte of a code: bits 8 to 15, the third group of eight pulses in arrival order.
constexpr uint8_t PulseCodeKey(uint32_t code) { return static_cast<uint8_t>((code >> 8) & 0xFFu); }

#endif
