// SPDX-License-Identifier: MIT
#include "buffer_view.h"

#include <cstdio>

#include "pulse_decoder.h"

// Reads a buffer's samples as alternating runs of marks and spaces, counts the pulses, and lets
// the library's decoder decide whether there is a key. ViewBuffer fills a BufferView,
// DescribeDecoding puts its verdict into words, and RawBufferLine adds the buffer's number, length
// and runs in front.
BufferView ViewBuffer(const std::vector<uint8_t>& bytes) {
  BufferView view;
  view.length = bytes.size();
  bool mark = false;
  unsigned run = 0;
  auto writeRun = [&] {
    // Nothing has been counted before the first sample, so a buffer that starts with a mark gets
    // no "-0".
    if (run == 0) return;
    if (!view.runs.empty()) view.runs += ' ';
    view.runs += (mark ? '+' : '-') + std::to_string(run);
  };
  for (uint8_t byte : bytes) {
    for (int bit = kPulseSamplesPerByte - 1; bit >= 0; --bit) {
      const bool sample = ((byte >> bit) & 1u) != 0;
      // With 8 samples a byte, the single byte 0xE5 (11100101) gives "+3 -2 +1 -1 +1" and 2
      // pulses, as no space closes the last mark.
      if (sample != mark) {
        writeRun();
        // A space closes a pulse; a run of marks that reaches the end is none.
        if (mark && run != 0) ++view.pulses;
        run = 0;
      }
      mark = sample;
      ++run;
    }
  }
  writeRun();

  const uint32_t code = DecodePulseSamples(bytes.data(), static_cast<int32_t>(bytes.size()));
  if (code != kNoPulseCode) {
    view.code = code;
    view.verdict = BufferVerdict::kKey;
  } else if (bytes.size() != static_cast<size_t>(kPulseBufferBytes)) {
    // Tested before the pulse count: a 39-byte buffer is reported for its length, however many
    // pulses it holds.
    view.verdict = BufferVerdict::kNotFortyBytes;
  } else if (view.pulses < kPulseCodeBits) {
    view.verdict = BufferVerdict::kTooFewPulses;
  } else {
    view.verdict = BufferVerdict::kNoCode;
  }
  return view;
}

std::string DescribeDecoding(const BufferView& view) {
  std::string text = std::to_string(view.pulses) + (view.pulses == 1 ? " pulse" : " pulses");
  char number[48];
  switch (view.verdict) {
    case BufferVerdict::kKey:
      // The code may be read here only because ViewBuffer sets it together with kKey; for the
      // other verdicts it is empty.
      std::snprintf(number, sizeof(number), ", code 0x%08X, key 0x%02X", static_cast<unsigned>(*view.code),
                    static_cast<unsigned>(PulseCodeKey(*view.code)));
      return text + number;
    case BufferVerdict::kNotFortyBytes:
      return text + ", no key: " + std::to_string(view.length) + " bytes, not 40";
    case BufferVerdict::kTooFewPulses:
      return text + ", no key: fewer than 32 pulses";
    case BufferVerdict::kNoCode:
      return text + ", no key: the code is 0xFFFFFFFF, which means none";
  }
  return text;
}

std::string RawBufferLine(size_t number, const BufferView& view) {
  // An empty buffer reads "buffer 3: 0 bytes: (no samples): 0 pulses, no key: 0 bytes, not 40".
  return "buffer " + std::to_string(number) + ": " + std::to_string(view.length) + (view.length == 1 ? " byte: " : " bytes: ") +
         (view.runs.empty() ? "(no samples)" : view.runs) + ": " + DescribeDecoding(view);
}
