// SPDX-License-Identifier: MIT
// Builds sample buffers pulse by pulse, for decoder tests.
#ifndef QUORLIN_TESTS_PULSE_SAMPLES_H
#define QUORLIN_TESTS_PULSE_SAMPLES_H

#include <cstdint>
#include <initializer_list>
#include <vector>

class SampleBuilder {
 public:
  explicit SampleBuilder(size_t bytes = 40) : bytes_(bytes, 0) {}

  SampleBuilder& Zeros(unsigned count) { return Put(false, count); }
  SampleBuilder& Ones(unsigned count) { return Put(true, count); }
  // One pulse: `ones` 1 samples closed by a single 0.
  SampleBuilder& Pulse(unsigned ones) { return Ones(ones).Zeros(1); }
  SampleBuilder& Pulses(unsigned count, unsigned ones) {
    for (unsigned i = 0; i < count; ++i) Pulse(ones);
    return *this;
  }
  // Fills the remaining samples with the given value.
  SampleBuilder& Fill(bool one) { return Put(one, Capacity() - position_); }

  unsigned Position() const { return position_; }
  unsigned Capacity() const { return static_cast<unsigned>(bytes_.size() * 8); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  SampleBuilder& Put(bool one, unsigned count) {
    for (unsigned i = 0; i < count && position_ < Capacity(); ++i, ++position_) {
      if (one) bytes_[position_ / 8] |= static_cast<uint8_t>(0x80u >> (position_ % 8));
    }
    return *this;
  }

  std::vector<uint8_t> bytes_;
  unsigned position_ = 0;
};

#endif
