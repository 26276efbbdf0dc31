// SPDX-License-Identifier: MIT
#include "register_request.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds register request blocks and checks them byte by byte and word by word against literal
// values. Each RequestCase row holds the arguments for BuildRegisterRequest and the two words that
// may differ from them, and RegisterRequestTest compares the whole block with its row. The
// separate tests then fix the byte order, where the two views start, and where a result is read
// from.
struct RequestCase {
  const char* name;
  RegisterAccess kind;
  uint32_t reg;
  uint32_t selector;
  uint32_t value;
  // Not a copy of selector: the block holds 1 for any non-zero selector, so 0x80000000 is expected
  // as 1.
  uint32_t expectedSelectorWord;
  // Equals value for a write and is 0 for a read, whatever value the row passes.
  uint32_t expectedValueWord;
};

class RegisterRequestTest : public testing::TestWithParam<RequestCase> {};

// Copies the bytes instead of casting the pointer, which avoids alignment and aliasing trouble and
// gives a reading that doesn't depend on Word(). The offset must leave four bytes in the block.
uint32_t WordAt(const RegisterRequest& request, size_t offset) {
  uint32_t word;
  std::memcpy(&word, request.bytes.data() + offset, 4);  // little-endian host assumed below
  return word;
}

TEST_P(RegisterRequestTest, LaysOutEveryField) {
  const RequestCase& c = GetParam();
  const RegisterRequest request = BuildRegisterRequest(c.kind, c.reg, c.selector, c.value);

  const uint8_t expectedGuid[16] = {0x80, 0xEE, 0x8F, 0xA5, 0xF7, 0x48, 0xF1, 0x4C,
                                    0xA0, 0x5F, 0x86, 0x9D, 0x1F, 0xAF, 0x76, 0x3D};
  EXPECT_EQ(std::memcmp(request.bytes.data(), expectedGuid, 16), 0);
  EXPECT_EQ(request.Word(16), 0u) << "property id";
  // The enumerator is compared by its number, so the values of RegisterAccess are part of the
  // block's layout and can't be renumbered freely.
  EXPECT_EQ(request.Word(20), static_cast<uint32_t>(c.kind)) << "request kind";
  EXPECT_EQ(request.Word(24), c.expectedSelectorWord) << "selector";
  EXPECT_EQ(request.Word(28), c.reg) << "register";
  EXPECT_EQ(request.Word(32), c.expectedValueWord) << "value";
  // The value word ends at byte 35, and the rest of the 64-byte block has to be zero.
  for (size_t i = 36; i < 64; ++i) EXPECT_EQ(request.bytes[i], 0) << "unassigned byte " << i;
}

// ReadControl passes 0xDEADBEEF so that a value leaking into a read would show.
// FullWidthRegisterAndValue sets all 32 bits, so a field cut to fewer bits would fail.
INSTANTIATE_TEST_SUITE_P(
    Table, RegisterRequestTest,
    testing::Values(
        RequestCase{"ReadControl", RegisterAccess::kRead, 0xE0, 1, 0xDEADBEEF, 1, 0},
        RequestCase{"ReadStatus", RegisterAccess::kRead, 0x2C, 0, 0, 0, 0},
        RequestCase{"WriteControl", RegisterAccess::kWrite, 0xE0, 1, 0x12345668, 1, 0x12345668},
        RequestCase{"WriteStatus", RegisterAccess::kWrite, 0x2C, 0, 0x14, 0, 0x14},
        RequestCase{"AnyNonZeroSelectorIsOne", RegisterAccess::kWrite, 0xE0, 0x80000000u, 7, 1, 7},
        RequestCase{"FullWidthRegisterAndValue", RegisterAccess::kWrite, 0xFFFFFFFFu, 2,
                    0xFFFFFFFFu, 1, 0xFFFFFFFFu}),
    [](const testing::TestParamInfo<RequestCase>& param) { return param.param.name; });

TEST(RegisterRequest, WordsAreLittleEndian) {
  // The four bytes of the value all differ, so any swap among them shows up.
  const RegisterRequest request = BuildRegisterRequest(RegisterAccess::kWrite, 0x2C, 0, 0x11223344);
  EXPECT_EQ(request.bytes[32], 0x44);
  EXPECT_EQ(request.bytes[33], 0x33);
  EXPECT_EQ(request.bytes[34], 0x22);
  EXPECT_EQ(request.bytes[35], 0x11);
  EXPECT_EQ(WordAt(request, 32), 0x11223344u);
}

TEST(RegisterRequest, ViewsOverlapAfterTheHeader) {
  RegisterRequest request = BuildRegisterRequest(RegisterAccess::kRead, 0xE0, 1, 0);
  EXPECT_EQ(request.PropertyData(), request.bytes.data());
  // 24 is the 16 GUID bytes plus the property id and request kind words, so the instance data
  // opens with the selector.
  EXPECT_EQ(request.InstanceData(), request.bytes.data() + 24);
}

// Both 40-byte views fit the block, the instance data ending with it.
static_assert(kRequestInstanceDataOffset + kRequestViewLength == kRegisterRequestSize, "instance view");
// The property view is bytes 0 to 39 and the instance view bytes 24 to 63, so they share 24 to 39:
// a write through one view there changes the other.
static_assert(kRequestPropertyDataOffset + kRequestViewLength == 40, "property view");

TEST(RegisterRequest, ResultIsTheFirstWordOfThePropertyData) {
  RegisterRequest request = BuildRegisterRequest(RegisterAccess::kRead, 0xE0, 1, 0);
  // The result takes the place of the first GUID bytes, lowest byte first: 78 56 34 12 reads as
  // 0x12345678.
  request.bytes[0] = 0x78;
  request.bytes[1] = 0x56;
  request.bytes[2] = 0x34;
  request.bytes[3] = 0x12;
  EXPECT_EQ(RegisterRequestResult(request), 0x12345678u);
}

}  // namespace
