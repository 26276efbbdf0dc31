/*
 * Lays out a register access as a byte buffer: the property set's bytes and 32-bit words at fixed
 * offsets, which Word reads back the same way. Words are stored least significant byte first
 * whatever the host's order: 0x12345678 becomes 78 56 34 12.
 */
#include "register_request.h"

#include <algorithm>

namespace {

void PutWord(RegisterRequest& request, size_t offset, uint32_t word) {
  for (size_t i = 0; i < 4; ++i) request.bytes[offset + i] = static_cast<uint8_t>(word >> (8 * i));
}

}  // namespace

uint32_t RegisterRequest::Word(size_t offset) const {
  uint32_t word = 0;
  for (size_t i = 0; i < 4; ++i) word |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
  return word;
}

RegisterRequest BuildRegisterRequest(RegisterAccess kind, uint32_t reg, uint32_t selector,
                                     uint32_t value) {
  RegisterRequest request{};
  std::copy(kRegisterPropertySetBytes.begin(), kRegisterPropertySetBytes.end(),
            request.bytes.begin() + kRequestSetOffset);
  PutWord(request, kRequestIdOffset, kRegisterPropertyId);
  PutWord(request, kRequestKindOffset, static_cast<uint32_t>(kind));
  // Any nonzero selector is sent as 1.
  PutWord(request, kRequestSelectorOffset, selector != 0 ? 1u : 0u);
  PutWord(request, kRequestRegisterOffset, reg);
  PutWord(request, kRequestValueOffset, kind == RegisterAccess::kWrite ? value : 0u);
  return request;
}
