// SPDX-License-Identifier: MIT
// The 64-byte property request through which the receiver's registers are read and written.
// Windows-free, so that its layout is checked by every build.
#ifndef QUORLIN_CONTRACTS_REGISTER_REQUEST_H
#define QUORLIN_CONTRACTS_REGISTER_REQUEST_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

// Receiver register property set {A58FEE80-48F7-4CF1-A05F-869D1FAF763D}, in GUID memory layout.
constexpr std::array<uint8_t, 16> kRegisterPropertySetBytes = {
    0x80, 0xEE, 0x8F, 0xA5, 0xF7, 0x48, 0xF1, 0x4C,
    0xA0, 0x5F, 0x86, 0x9D, 0x1F, 0xAF, 0x76, 0x3D};
constexpr uint32_t kRegisterPropertyId = 0;

// Request kinds, the values of KSPROPERTY_TYPE_GET and KSPROPERTY_TYPE_SET.
enum class RegisterAccess : uint32_t { kRead = 1, kWrite = 2 };

constexpr size_t kRegisterRequestSize = 64;
// The header is a KSPROPERTY: set, id, flags.
constexpr size_t kRequestSetOffset = 0;
constexpr size_t kRequestIdOffset = 16;
constexpr size_t kRequestKindOffset = 20;
constexpr size_t kRequestSelectorOffset = 24;
constexpr size_t kRequestRegisterOffset = 28;
constexpr size_t kRequestValueOffset = 32;
// Each request passes two overlapping 40-byte views: the property data from the start and the
// instance data right after the header.
constexpr size_t kRequestPropertyDataOffset = 0;
constexpr size_t kRequestInstanceDataOffset = 24;
constexpr size_t kRequestViewLength = 40;
// A get leaves the register's value here.
constexpr size_t kRequestResultOffset = 0;

struct RegisterRequest {
  alignas(8) std::array<uint8_t, kRegisterRequestSize> bytes;

  uint8_t* PropertyData() { return bytes.data() + kRequestPropertyDataOffset; }
  uint8_t* InstanceData() { return bytes.data() + kRequestInstanceDataOffset; }
  // The little-endian word at offset.
  uint32_t Word(size_t offset) const {
    uint32_t word = 0;
    for (size_t i = 0; i < 4; ++i) word |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
    return word;
  }
  void PutWord(size_t offset, uint32_t word) {
    for (size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(word >> (8 * i));
  }
};

// Builds a request. The selector word is 1 for any non-zero selector, the value is 0 for a read,
// and the 28 unassigned bytes at the end are zero.
inline RegisterRequest BuildRegisterRequest(RegisterAccess kind, uint32_t reg, uint32_t selector,
                                            uint32_t value) {
  RegisterRequest request{};
  std::copy(kRegisterPropertySetBytes.begin(), kRegisterPropertySetBytes.end(),
            request.bytes.begin() + kRequestSetOffset);
  request.PutWord(kRequestIdOffset, kRegisterPropertyId);
  request.PutWord(kRequestKindOffset, static_cast<uint32_t>(kind));
  request.PutWord(kRequestSelectorOffset, selector != 0 ? 1u : 0u);
  request.PutWord(kRequestRegisterOffset, reg);
  request.PutWord(kRequestValueOffset, kind == RegisterAccess::kWrite ? value : 0u);
  return request;
}

// What a get returned: the little-endian word at the start of the property data.
inline uint32_t RegisterRequestResult(const RegisterRequest& request) {
  return request.Word(kRequestResultOffset);
}

#endif
