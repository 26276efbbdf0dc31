// SPDX-License-Identifier: MIT
// DecodePulseSamples against the literal reference decoder, on buffers built from random runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "guarded_samples.h"
#include "pulse_decoder.h"
#include "pulse_encoder.h"
#include "pulse_samples.h"
#include "reference_decoder.h"

namespace {

constexpr unsigned kRandomBuffers = 5000;
constexpr uint32_t kSeed = 0x51C0FFEEu;

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char digits[3];
  for (uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", byte);
    text += digits;
  }
  return text;
}

// mt19937's output is fixed by the standard; the distributions are not, so they are not used.
unsigned Below(std::mt19937& random, unsigned limit) { return static_cast<unsigned>(random() % limit); }

// Alternating runs of 0s and 1s. Each buffer draws its own run scale, so that some hold 32
// pulses well before the end, some only just, and some fewer; one-runs cluster around the
// 4/5 threshold, with an occasional long one.
std::vector<uint8_t> RandomRunBuffer(std::mt19937& random) {
  const unsigned maxOnes = 4 + Below(random, 9);   // 4 to 12
  const unsigned maxZeros = 1 + Below(random, 6);  // 1 to 6
  SampleBuilder samples;
  if (Below(random, 2) == 0) samples.Zeros(1 + Below(random, maxZeros));
  while (samples.Position() < samples.Capacity()) {
    samples.Ones(Below(random, 50) == 0 ? 13 + Below(random, 40) : 1 + Below(random, maxOnes));
    samples.Zeros(Below(random, 60) == 0 ? 20 + Below(random, 40) : 1 + Below(random, maxZeros));
  }
  return samples.Bytes();
}

size_t BytesNeeded(const ReferenceDecode& expected) {
  return expected.lastSample < 0 ? static_cast<size_t>(kPulseBufferBytes)
                                 : static_cast<size_t>(expected.lastSample / kPulseSamplesPerByte + 1);
}

// Under AddressSanitizer the bytes after the one that closes the 32nd pulse are unreadable.
::testing::AssertionResult DecodesLikeReference(const std::vector<uint8_t>& bytes) {
  const ReferenceDecode expected =
      ReferenceDecodePulseSamples(bytes.data(), static_cast<int32_t>(bytes.size()));
  const GuardedSamples guarded(bytes.data(), bytes.size(), BytesNeeded(expected));
  const uint32_t actual = DecodePulseSamples(guarded.data(), static_cast<int32_t>(guarded.size()));
  if (actual == expected.code) return ::testing::AssertionSuccess();
  char codes[64];
  std::snprintf(codes, sizeof codes, "decoded 0x%08X, reference 0x%08X", static_cast<unsigned>(actual),
                static_cast<unsigned>(expected.code));
  return ::testing::AssertionFailure() << codes << " for " << bytes.size() << " bytes "
                                       << Hex(bytes);
}

TEST(DecoderReferenceTest, AgreesOnBuffersBuiltFromRandomRuns) {
  std::mt19937 random(kSeed);
  unsigned withCode = 0;
  unsigned withoutCode = 0;
  for (unsigned i = 0; i < kRandomBuffers; ++i) {
    const std::vector<uint8_t> bytes = RandomRunBuffer(random);
    ASSERT_TRUE(DecodesLikeReference(bytes)) << "buffer " << i;
    const ReferenceDecode expected = ReferenceDecodePulseSamples(bytes.data(), kPulseBufferBytes);
    (expected.lastSample < 0 ? withoutCode : withCode) += 1;
  }
  // The generator must reach both outcomes often, or the comparison proves little.
  EXPECT_GT(withCode, kRandomBuffers / 4);
  EXPECT_GT(withoutCode, kRandomBuffers / 20);
}

TEST(DecoderReferenceTest, AgreesOnRandomBytes) {
  std::mt19937 random(kSeed + 1);
  for (unsigned i = 0; i < kRandomBuffers; ++i) {
    std::vector<uint8_t> bytes(kPulseBufferBytes);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    ASSERT_TRUE(DecodesLikeReference(bytes)) << "buffer " << i;
  }
}

TEST(DecoderReferenceTest, AgreesOnEncodedCodes) {
  std::mt19937 random(kSeed + 2);
  for (unsigned i = 0; i < kRandomBuffers; ++i) {
    const uint32_t code = static_cast<uint32_t>(random());
    const PulseBuffer buffer = EncodePulseCode(code);
    const std::vector<uint8_t> bytes(buffer.begin(), buffer.end());
    ASSERT_TRUE(DecodesLikeReference(bytes)) << "code " << code;
  }
}

TEST(DecoderReferenceTest, AgreesOnWrongLengths) {
  std::mt19937 random(kSeed + 3);
  for (size_t size : {size_t{0}, size_t{1}, size_t{39}, size_t{41}, size_t{80}}) {
    // Bytes that would decode if the length were ignored.
    const PulseBuffer code = EncodePulseCode(static_cast<uint32_t>(random()));
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = code[i % code.size()];
    EXPECT_TRUE(DecodesLikeReference(bytes)) << size << " bytes";
  }
  const PulseBuffer code = EncodePulseCode(0x12345678u);
  for (int32_t length : {-1, -40, INT32_MIN}) {
    EXPECT_EQ(DecodePulseSamples(code.data(), length), kNoPulseCode) << length;
    EXPECT_EQ(ReferenceDecodePulseSamples(code.data(), length).code, kNoPulseCode) << length;
  }
  EXPECT_EQ(DecodePulseSamples(nullptr, kPulseBufferBytes), kNoPulseCode);
  EXPECT_EQ(ReferenceDecodePulseSamples(nullptr, kPulseBufferBytes).code, kNoPulseCode);
}

// The guard above trusts lastSample; check it where it is known by construction.
TEST(DecoderReferenceTest, ReferenceNamesTheSampleThatClosesTheLastPulse) {
  struct Case {
    uint32_t code;
    int lastSample;
  };
  // Three leading 0s, then per bit its ones and one closing 0.
  for (const Case& c : {Case{0x00000000u, 3 + 32 * 3 - 1}, Case{0xFFFFFFFEu, 3 + 31 * 7 + 3 - 1},
                        Case{0x80000000u, 3 + 7 + 31 * 3 - 1}}) {
    const PulseBuffer buffer = EncodePulseCode(c.code);
    const ReferenceDecode decoded = ReferenceDecodePulseSamples(buffer.data(), kPulseBufferBytes);
    EXPECT_EQ(decoded.code, c.code);
    EXPECT_EQ(decoded.lastSample, c.lastSample) << std::hex << c.code;
  }
  SampleBuilder closedByLastSample;
  closedByLastSample.Pulses(31, 2);
  closedByLastSample.Zeros(closedByLastSample.Capacity() - closedByLastSample.Position() - 7).Pulse(6);
  const ReferenceDecode decoded =
      ReferenceDecodePulseSamples(closedByLastSample.Bytes().data(), kPulseBufferBytes);
  EXPECT_EQ(decoded.code, 1u);
  EXPECT_EQ(decoded.lastSample, 319);
}

}  // namespace
