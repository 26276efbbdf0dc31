// SPDX-License-Identifier: MIT
// The receiver's registers that the library drives, as the device defines them. Windows-free, so
// that the receiver simulator models the same registers.
#ifndef QUORLIN_CONTRACTS_RECEIVER_REGISTERS_H
#define QUORLIN_CONTRACTS_RECEIVER_REGISTERS_H

#include <cstdint>

// Each register is reached with its own selector.
constexpr uint32_t kReceiverControlRegister = 0xE0;
constexpr uint32_t kReceiverControlSelector = 1;
constexpr uint32_t kReceiverStatusRegister = 0x2C;
constexpr uint32_t kReceiverStatusSelector = 0;
// Re-arming clears and then sets the control register's arm bit, then sets the status arm bit.
constexpr uint32_t kReceiverControlArmBit = 0x10;
constexpr uint32_t kReceiverStatusArmBit = 0x04;
// Milliseconds the control register's arm bit stays clear during a re-arm, at least.
constexpr uint32_t kReArmPauseMs = 100;

#endif
