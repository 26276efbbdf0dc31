// SPDX-License-Identifier: MIT
// The repeat count of LIRC's button lines: 0 for a new press, one more each time the same key
// comes again within the window of the one before. After 0xFF it goes on from 0x01, so that a
// held button never reads as a new press. A window of 0 makes every key a new press.
// Windows-free.
#ifndef QUORLIN_RCKEYS_LIRC_LIRC_REPEAT_H
#define QUORLIN_RCKEYS_LIRC_LIRC_REPEAT_H

#include <cstdint>
#include <optional>

class RepeatCounter {
 public:
  explicit RepeatCounter(uint32_t windowMs) : windowMs_(windowMs) {}
  // Every key, named or not, in order; nowMs from a clock that does not go back.
  uint8_t Next(uint8_t key, uint64_t nowMs);

 private:
  uint32_t windowMs_;
  std::optional<uint8_t> key_;
  uint64_t lastMs_ = 0;
  uint8_t count_ = 0;
};

#endif
