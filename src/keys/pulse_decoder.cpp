// SPDX-License-Identifier: MIT
#include "pulse_decoder.h"

uint32_t DecodePulseSamples(const uint8_t* samples, int32_t length) {
  if (samples == nullptr || length != kPulseBufferBytes) return kNoPulseCode;

  unsigned run = 0;  // 1 samples since the last 0; carries across bytes
  unsigned bits = 0;
  uint32_t code = 0;
  for (int32_t index = 0; index < kPulseBufferBytes; ++index) {
    const unsigned byte = samples[index];
    // Whole bytes that end no pulse: silence between pulses, or the middle of a long one.
    if (byte == 0x00u && run == 0) continue;
    if (byte == 0xFFu) {
      run += kPulseSamplesPerByte;
      continue;
    }
    for (int shift = kPulseSamplesPerByte - 1; shift >= 0; --shift) {
      if ((byte >> shift) & 1u) {
        ++run;
        continue;
      }
      if (run == 0) continue;
      code = (code << 1) | (run >= kPulseOneMinSamples ? 1u : 0u);
      run = 0;
      if (++bits == kPulseCodeBits) return code;
    }
  }
  return kNoPulseCode;
}
