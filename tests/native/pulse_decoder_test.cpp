// SPDX-License-Identifier: MIT
#include "pulse_decoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pulse_encoder.h"
#include "pulse_samples.h"

namespace {

// Feeds hand-built sample buffers to the pulse decoder and checks the 32-bit code that comes back,
// then ties the encoder to the same decoder. The rows of DecodeCases describe a buffer by its runs
// of ones, where a run of five or more reads as a 1 bit and a shorter one as a 0 bit.
// DecodePulseSamplesTest builds each row's buffer and decodes it. The remaining tests cover the
// arguments the decoder refuses, the key byte within a code, and encoder output both decoded again
// and compared byte by byte.
SampleBuilder BitsAsPulses(uint32_t code, unsigned one, unsigned zero) {
  SampleBuilder samples;
  samples.Zeros(3);
  // The test comes before the decrement, so the body sees 31 down to 0 and the unsigned counter
  // ends the loop without another pass. The top bit goes first: a code starting with 0xA gives
  // pulses one, zero, one, zero.
  for (unsigned bit = 32; bit-- > 0;) samples.Pulse(((code >> bit) & 1u) ? one : zero);
  return samples;
}

struct DecodeCase {
  std::string name;
  // A function rather than a finished buffer, so the samples are made when the row's test runs.
  std::function<SampleBuilder()> build;
  uint32_t expected;
};

// Thirty-two 1 bits are expected to give kNoPulseCode, the same answer as a buffer without a code,
// so a code of all ones can't be told from none.
std::vector<DecodeCase> DecodeCases() {
  return {
      {"BytesA55A3CC3", [] { return BitsAsPulses(0xA55A3CC3u, 6, 2); }, 0xA55A3CC3u},
      {"AlternatingFourAndFiveOnes",
       [] {
         SampleBuilder s;
         // Four ones read as 0 and five as 1, so each turn adds the bits 01, and sixteen turns
         // make 0x55555555.
         for (int i = 0; i < 16; ++i) s.Pulse(4).Pulse(5);
         return s;
       },
       0x55555555u},
      {"SingleOnePulsesAreZero", [] { return SampleBuilder().Pulses(32, 1); }, 0u},
      {"LongPulsesAreIndistinguishableFromNoCode", [] { return SampleBuilder().Pulses(32, 5); },
       kNoPulseCode},
      {"ThirtyOnePulsesAreNoCode", [] { return SampleBuilder().Pulses(31, 2); }, kNoPulseCode},
      {"AllZerosAreNoCode", [] { return SampleBuilder(); }, kNoPulseCode},
      {"AllOnesAreNoCode", [] { return SampleBuilder().Fill(true); }, kNoPulseCode},
      {"RunReachingTheLastSampleYieldsNoBit",
       [] {
         SampleBuilder s;
         s.Pulses(31, 2);
         // The six ones fill the buffer to its end with no 0 after them. The run is never closed,
         // which leaves 31 bits, one short of a code.
         s.Zeros(s.Capacity() - s.Position() - 6).Ones(6);
         return s;
       },
       kNoPulseCode},
      {"ThirtySecondPulseClosedByTheLastSample",
       [] {
         SampleBuilder s;
         s.Pulses(31, 2);
         // One sample more than in the case above: six ones and their closing 0 take exactly the
         // last seven samples. The 32nd bit counts, and 31 zeros followed by a 1 give 0x00000001.
         s.Zeros(s.Capacity() - s.Position() - 7).Pulse(6);
         return s;
       },
       0x00000001u},
      {"RunAcrossByteBoundaryKeepsItsLength",
       [] {
         // Six ones from sample 5 to sample 10 straddle bytes 0 and 1.
         SampleBuilder s;
         // If the count restarted at the byte boundary, the run would fall into two runs of three,
         // both 0 bits. Counted whole it is a 1, and the 31 short pulses after it make 0x80000000.
         s.Zeros(5).Pulse(6).Pulses(31, 1);
         return s;
       },
       0x80000000u},
      {"FourOnesAreZeroFiveAreOne", [] { return SampleBuilder().Pulse(4).Pulse(5).Pulses(30, 1); },
       0x40000000u},
      {"SamplesAfterTheThirtySecondPulseAreIgnored",
       [] {
         SampleBuilder s = BitsAsPulses(0x12345678u, 6, 2);
         s.Fill(true);
         return s;
       },
       0x12345678u},
  };
}

class DecodePulseSamplesTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodePulseSamplesTest, DecodesTheExpectedCode) {
  const SampleBuilder samples = GetParam().build();
  // The decoder is told 40 below whatever the buffer holds, so a different size has to stop the
  // test before the samples are read.
  ASSERT_EQ(samples.Bytes().size(), 40u);
  EXPECT_EQ(DecodePulseSamples(samples.Bytes().data(), 40), GetParam().expected)
      << std::hex << "expected 0x" << GetParam().expected;
}

INSTANTIATE_TEST_SUITE_P(Table, DecodePulseSamplesTest, testing::ValuesIn(DecodeCases()),
                         [](const testing::TestParamInfo<DecodeCase>& param) { return param.param.name; });

TEST(DecodePulseSamples, RejectsAnyLengthButForty) {
  // Room for 41 bytes, holding a valid code, so only the length can make it fail.
  std::vector<uint8_t> bytes(41, 0);
  const PulseBuffer code = EncodePulseCode(0x0000AB00u);
  std::copy(code.begin(), code.end(), bytes.begin());
  // The control: these bytes do decode at length 40, so the refusals below can come from nothing
  // but the length.
  ASSERT_EQ(DecodePulseSamples(bytes.data(), 40), 0x0000AB00u);
  // 80 and 0x7FFFFFFF are far more than the vector holds, so the decoder has to refuse the length
  // before it reads a sample.
  for (int32_t length : {-1, 0, 1, 39, 41, 80, 0x7FFFFFFF}) {
    EXPECT_EQ(DecodePulseSamples(bytes.data(), length), kNoPulseCode) << "length " << length;
  }
}

TEST(DecodePulseSamples, RejectsNullSamples) {
  EXPECT_EQ(DecodePulseSamples(nullptr, 40), kNoPulseCode);
}

TEST(PulseCodeKey, IsBitsEightToFifteen) {
  EXPECT_EQ(PulseCodeKey(0xA55A3CC3u), 0x3C);
  EXPECT_EQ(PulseCodeKey(0x55555555u), 0x55);
  EXPECT_EQ(PulseCodeKey(0x0000FF00u), 0xFF);
  EXPECT_EQ(PulseCodeKey(0xFFFF00FFu), 0x00);
}

TEST(EncodePulseCode, RoundTripsThroughTheDecoder) {
  for (uint32_t code : {0x00000000u, 0x00000001u, 0x80000000u, 0xA55A3CC3u, 0x12345678u,
                        0xFFFFFFFEu, 0x7FFFFFFFu, 0x0000BE00u}) {
    const PulseBuffer buffer = EncodePulseCode(code);
    EXPECT_EQ(DecodePulseSamples(buffer.data(), kPulseBufferBytes), code) << std::hex << code;
  }
  // Every single-bit and walking pattern.
  for (unsigned bit = 0; bit < 32; ++bit) {
    // The unsigned 1 keeps the shift into bit 31 well defined.
    const uint32_t code = 1u << bit;
    const PulseBuffer buffer = EncodePulseCode(code);
    EXPECT_EQ(DecodePulseSamples(buffer.data(), kPulseBufferBytes), code) << "bit " << bit;
  }
}

TEST(EncodePulseCode, MatchesTheDocumentedSampleLayout) {
  // Three 0s, then six 1s and a 0 for the first (1) bit: 000111111 0...
  const PulseBuffer buffer = EncodePulseCode(0x80000000u);
  // Samples fill a byte from its top bit: three 0s and five of the six 1s give 0x1F, and the sixth
  // 1 becomes the top bit of the next byte.
  EXPECT_EQ(buffer[0], 0x1F);  // 0001 1111
  EXPECT_EQ(buffer[1] & 0xC0, 0x80);  // 1 then the closing 0
  EXPECT_EQ(buffer[1] & 0x30, 0x30);  // the next pulse, a 0 bit of two 1s
}

}  // namespace
