// SPDX-License-Identifier: MIT
#include "lirc_repeat.h"

// Compares each key with the one before and then stores it with its time, so the window restarts
// at every call.
uint8_t RepeatCounter::Next(uint8_t key, uint64_t nowMs) {
  const bool again = windowMs_ != 0 && key_ == key && nowMs - lastMs_ <= windowMs_;
  count_ = !again ? 0 : count_ == 0xFF ? 1 : static_cast<uint8_t>(count_ + 1);
  key_ = key;
  lastMs_ = nowMs;
  return count_;
}
