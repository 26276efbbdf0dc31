// SPDX-License-Identifier: MIT
// DecodePulseSamples against the literal reference decoder on any bytes and any length.
// The input is decoded twice: whole, with its own size as the length (so nearly every length
// is refused, and must be refused without a read), and as its first 40 bytes in a block whose
// bytes after the one closing the 32nd pulse are unreadable under AddressSanitizer.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "guarded_samples.h"
#include "pulse_decoder.h"
#include "reference_decoder.h"

namespace {

void CheckAgainstReference(const uint8_t* data, size_t size) {
  const int32_t length = static_cast<int32_t>(size);  // -max_len keeps size far below INT32_MAX
  const ReferenceDecode expected = ReferenceDecodePulseSamples(data, length);
  const size_t readable = expected.lastSample < 0
                              ? size
                              : static_cast<size_t>(expected.lastSample / kPulseSamplesPerByte + 1);
  const GuardedSamples guarded(data, size, length == kPulseBufferBytes ? readable : 0);
  const uint32_t actual = DecodePulseSamples(guarded.data(), length);
  if (actual != expected.code) PrintHex(data, size);
  QUORLIN_FUZZ_CHECK(actual == expected.code, "%zu bytes: decoded 0x%08X, reference 0x%08X", size,
                     static_cast<unsigned>(actual), static_cast<unsigned>(expected.code));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckAgainstReference(data, size);
  if (size > static_cast<size_t>(kPulseBufferBytes)) CheckAgainstReference(data, kPulseBufferBytes);
  return 0;
}
