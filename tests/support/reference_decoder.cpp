// SPDX-License-Identifier: MIT
#include "reference_decoder.h"

#include <cstddef>
#include <vector>

#include "fixed_interface.h"

namespace {

// Decodes in three plain passes: bytes to one int per sample, samples to runs of equal value, runs
// to bits. The first 32 bits make the code and later pulses do not change it. A null buffer, a
// length other than 40 or fewer than 32 pulses gives the default result.
constexpr int32_t kBufferBytes = static_cast<int32_t>(fixed::kBufferBytes);
constexpr int kBitsWanted = 32;
constexpr int kOneMinLength = 5;

struct Run {
  int value;  // 0 or 1
  int length;
  int last;   // index of its last sample
};

std::vector<int> ExpandSamples(const uint8_t* samples) {
  std::vector<int> expanded;
  for (int byte = 0; byte < kBufferBytes; ++byte) {
    for (int bit = 7; bit >= 0; --bit) expanded.push_back((samples[byte] >> bit) & 1);
  }
  return expanded;
}

std::vector<Run> SplitIntoRuns(const std::vector<int>& expanded) {
  std::vector<Run> runs;
  for (int index = 0; index < static_cast<int>(expanded.size()); ++index) {
    if (runs.empty() || runs.back().value != expanded[index]) {
      runs.push_back(Run{expanded[index], 0, index});
    }
    runs.back().length += 1;
    runs.back().last = index;
  }
  return runs;
}

}  // namespace

ReferenceDecode ReferenceDecodePulseSamples(const uint8_t* samples, int32_t length) {
  ReferenceDecode result;
  if (samples == nullptr || length != kBufferBytes) return result;

  const std::vector<Run> runs = SplitIntoRuns(ExpandSamples(samples));

  // A pulse is a run of ones with a run of zeros after it; ones that reach the end are no pulse.
  std::vector<int> bits;
  std::vector<int> closingZeros;
  for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
    if (runs[i].value == 1) {
      bits.push_back(runs[i].length >= kOneMinLength ? 1 : 0);
      // Neighbouring runs differ in value, so the sample after a run of ones is the zero that
      // closes it: ones at 3 to 7 give 8.
      closingZeros.push_back(runs[i].last + 1);
    }
  }
  if (static_cast<int>(bits.size()) < kBitsWanted) return result;

  uint32_t code = 0;
  // Doubling moves the earlier bits up, so the first pulse ends in the top bit: 1, 0, 1 builds up
  // as 1, 2, 5.
  for (int i = 0; i < kBitsWanted; ++i) code = code * 2 + static_cast<uint32_t>(bits[i]);
  result.code = code;
  result.lastSample = closingZeros[kBitsWanted - 1];
  return result;
}
