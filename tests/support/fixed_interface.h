// SPDX-License-Identifier: MIT
// The values of the library's interface that hosts, the card and the card's filters rely on,
// written out once for the tests, the soak and the bench. They are the tests' own and never read
// from the product's constants, so that a changed product constant fails the test that holds it.
// Values the interface leaves to the product (the dump filter's queue length) are read from the
// product's own headers instead. Windows-free.
#ifndef QUORLIN_TESTS_SUPPORT_FIXED_INTERFACE_H
#define QUORLIN_TESTS_SUPPORT_FIXED_INTERFACE_H

#include <cstddef>
#include <cstdint>

namespace fixed {

// WM_REMOTE_KEY, posted to the host window with wParam 0 and the key byte in lParam.
inline constexpr uint32_t kKeyMessage = 0x0BE2;
// The ANSI class name of the library's hidden window.
inline constexpr char kWindowClass[] = "KestroveRCWnd";

// The receiver's registers, each reached with its own selector, and their arm bits.
inline constexpr uint32_t kControlRegister = 0xE0;
inline constexpr uint32_t kControlSelector = 1;
inline constexpr uint32_t kControlArmBit = 0x10;
inline constexpr uint32_t kStatusRegister = 0x2C;
inline constexpr uint32_t kStatusSelector = 0;
inline constexpr uint32_t kStatusArmBit = 0x04;

// The receiver's sample buffer: 40 bytes, 320 pulse samples.
inline constexpr size_t kBufferBytes = 40;
// The code of a buffer that holds none; it posts no key.
inline constexpr uint32_t kNoCode = 0xFFFFFFFF;

// Milliseconds the control register's arm bit stays clear during a re-arm, at least.
inline constexpr uint32_t kReArmPauseMs = 100;
// Milliseconds between two polls of the reader thread.
inline constexpr uint32_t kPollMs = 250;

}  // namespace fixed

#endif
