// SPDX-License-Identifier: MIT
// BuildRegisterRequest on any kind, register, selector and value: every byte of the block is
// where the receiver expects it, and the block's accessors read the fields back.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "register_request.h"

namespace {

// The block as the receiver reads it, written out field by field.
std::array<uint8_t, kRegisterRequestSize> ExpectedBlock(RegisterAccess kind, uint32_t reg,
                                                        uint32_t selector, uint32_t value) {
  // Value-initialised, so the bytes no put() reaches, from 36 to the end, are expected to be zero
  // and stray data there fails the comparison too.
  std::array<uint8_t, kRegisterRequestSize> block{};
  // Shifts take the word apart, so the layout is the same on a host of either byte order:
  // 0x11223344 is stored as 44 33 22 11.
  const auto put = [&block](size_t offset, uint32_t word) {
    block[offset + 0] = static_cast<uint8_t>(word);
    block[offset + 1] = static_cast<uint8_t>(word >> 8);
    block[offset + 2] = static_cast<uint8_t>(word >> 16);
    block[offset + 3] = static_cast<uint8_t>(word >> 24);
  };
  const uint8_t set[16] = {0x80, 0xEE, 0x8F, 0xA5, 0xF7, 0x48, 0xF1, 0x4C,
                           0xA0, 0x5F, 0x86, 0x9D, 0x1F, 0xAF, 0x76, 0x3D};
  std::memcpy(block.data(), set, sizeof set);
  put(16, 0);
  put(20, kind == RegisterAccess::kRead ? 1 : 2);
  // The block carries a flag, not the selector itself: 0 stays 0, while 2 or 0x80000000 both
  // become 1.
  put(24, selector != 0 ? 1 : 0);
  put(28, reg);
  // A read sends 0 here even when the caller passed a value.
  put(32, kind == RegisterAccess::kWrite ? value : 0);
  return block;
}

uint32_t LittleEndianAt(const uint8_t* bytes) {
  // Each byte is widened before its shift. A plain uint8_t would be promoted to int, and 0x80 or
  // more shifted by 24 would run into the sign bit.
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Once the input runs out, the provider hands back zeros, so even an empty input gives a
  // complete case: a read of register 0 with selector 0.
  FuzzedDataProvider input(data, size);
  const RegisterAccess kind =
      input.ConsumeBool() ? RegisterAccess::kWrite : RegisterAccess::kRead;
  const uint32_t reg = input.ConsumeIntegral<uint32_t>();
  const uint32_t selector = input.ConsumeIntegral<uint32_t>();
  const uint32_t value = input.ConsumeIntegral<uint32_t>();

  RegisterRequest request = BuildRegisterRequest(kind, reg, selector, value);
  const std::array<uint8_t, kRegisterRequestSize> expected = ExpectedBlock(kind, reg, selector, value);
  // Both blocks are dumped ahead of the check, whose own message holds just the four inputs and
  // not the byte that differs.
  if (request.bytes != expected) {
    PrintHex(request.bytes.data(), request.bytes.size());
    PrintHex(expected.data(), expected.size());
  }
  QUORLIN_FUZZ_CHECK(request.bytes == expected, "kind %u reg 0x%X selector 0x%X value 0x%X",
                     static_cast<unsigned>(kind), static_cast<unsigned>(reg),
                     static_cast<unsigned>(selector), static_cast<unsigned>(value));

  // Steps by one byte, not by four, so Word() is also tried at unaligned offsets. The bound keeps
  // the last word's four bytes inside the block.
  for (size_t offset = 0; offset + 4 <= kRegisterRequestSize; ++offset) {
    QUORLIN_FUZZ_CHECK(request.Word(offset) == LittleEndianAt(expected.data() + offset),
                       "Word(%zu)", offset);
  }
  QUORLIN_FUZZ_CHECK(request.PropertyData() == request.bytes.data(), "property data view");
  QUORLIN_FUZZ_CHECK(request.InstanceData() == request.bytes.data() + 24, "instance data view");

  // A get: the device leaves the register's value at the start of the property data.
  const uint32_t result = input.ConsumeIntegral<uint32_t>();
  // This overwrites the first four bytes of the block, so it has to come after the comparisons
  // with the expected block.
  for (size_t i = 0; i < 4; ++i) request.PropertyData()[i] = static_cast<uint8_t>(result >> (8 * i));
  QUORLIN_FUZZ_CHECK(RegisterRequestResult(request) == result, "result 0x%X read back as 0x%X",
                     static_cast<unsigned>(result),
                     static_cast<unsigned>(RegisterRequestResult(request)));
  return 0;
}
