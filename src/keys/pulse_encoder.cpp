// SPDX-License-Identifier: MIT
#include "pulse_encoder.h"

namespace {

class SampleWriter {
 public:
  explicit SampleWriter(PulseBuffer& buffer) : buffer_(buffer) {}

  // Zeros only advance the position, so this relies on the buffer starting zeroed. Position 11,
  // for example, is byte 1 with mask 0x80 >> 3 = 0x10.
  void Put(bool one, unsigned count) {
    for (unsigned i = 0; i < count; ++i, ++position_) {
      if (one) {
        buffer_[position_ / kPulseSamplesPerByte] |=
            static_cast<uint8_t>(0x80u >> (position_ % kPulseSamplesPerByte));
      }
    }
  }

 private:
  PulseBuffer& buffer_;
  unsigned position_ = 0;
};

}  // namespace

PulseBuffer EncodePulseCode(uint32_t code) {
  PulseBuffer buffer{};
  SampleWriter writer(buffer);
  writer.Put(false, kEncodedLeadingZeros);
  for (unsigned bit = kPulseCodeBits; bit-- > 0;) {
    writer.Put(true, ((code >> bit) & 1u) ? kEncodedOneSamples : kEncodedZeroSamples);
    // The decoder counts a pulse only at its closing 0, so the last bit needs one too.
    writer.Put(false, 1);
  }
  return buffer;
}
