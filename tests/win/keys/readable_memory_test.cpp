// SPDX-License-Identifier: MIT
#include "readable_memory.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fixed_interface.h"

namespace {

// Probes IsReadableMemory with real pages of known protection. Pages lays out three neighbouring
// pages, and the table places a range of kBytes relative to the end of one of them, so that a case
// sits inside a page or straddles a boundary. Two further tests cover addresses and lengths that
// are no buffer, and that asking about a guard page leaves it armed.
constexpr size_t kBytes = fixed::kBufferBytes;

// Three reserved pages: the first committed with the given protection, the second read-write,
// the third never committed.
class Pages {
 public:
  // One reservation makes the three pages contiguous, so a range can run from one into the next. A
  // failed step leaves made_ false, which a test checks before it uses PageEnd.
  explicit Pages(DWORD firstProtection) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    page_ = system.dwPageSize;
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, 3 * page_, MEM_RESERVE, PAGE_NOACCESS));
    if (base_ == nullptr) return;
    made_ = VirtualAlloc(base_, page_, MEM_COMMIT, firstProtection) != nullptr &&
            VirtualAlloc(base_ + page_, page_, MEM_COMMIT, PAGE_READWRITE) != nullptr;
  }
  ~Pages() {
    // MEM_RELEASE takes the base of the reservation and a size of 0, and frees the committed pages
    // along with it.
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
  }
  Pages(const Pages&) = delete;
  Pages& operator=(const Pages&) = delete;

  // The end of page 0, 1 or 2.
  const uint8_t* PageEnd(int page) const { return base_ + (page + 1) * page_; }
  bool Made() const { return made_; }

 private:
  size_t page_ = 0;
  uint8_t* base_ = nullptr;
  bool made_ = false;
};

constexpr DWORD kGuard = PAGE_READWRITE | PAGE_GUARD;

struct RangeCase {
  const char* name;
  DWORD firstPage;
  int anchorPage;        // the bytes start relative to the end of this page
  ptrdiff_t fromAnchor;
  bool readable;
};

class ReadableMemoryTest : public testing::TestWithParam<RangeCase> {};

TEST_P(ReadableMemoryTest, AnswersForTheWholeRange) {
  const RangeCase& c = GetParam();
  Pages pages(c.firstPage);
  ASSERT_TRUE(pages.Made());
  EXPECT_EQ(IsReadableMemory(pages.PageEnd(c.anchorPage) + c.fromAnchor, kBytes), c.readable);
}

// The last two cases fit a length of 40: starting 40 bytes before the end of page 1, the last byte
// is still in that page; starting 39 before, it is the first byte of page 2.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadableMemoryTest,
    testing::Values(RangeCase{"InsideReadWrite", PAGE_READWRITE, 0, -64, true},
                    RangeCase{"InsideReadOnly", PAGE_READONLY, 0, -64, true},
                    RangeCase{"AcrossReadOnlyIntoReadWrite", PAGE_READONLY, 0, -20, true},
                    RangeCase{"InsideNoAccess", PAGE_NOACCESS, 0, -64, false},
                    RangeCase{"InsideGuardPage", kGuard, 0, -64, false},
                    RangeCase{"StartingInNoAccess", PAGE_NOACCESS, 0, -1, false},
                    RangeCase{"StartingInGuardPage", kGuard, 0, -1, false},
                    RangeCase{"EndingRightBeforeReserved", PAGE_READWRITE, 1, -40, true},
                    RangeCase{"LastByteInReserved", PAGE_READWRITE, 1, -39, false}),
    [](const testing::TestParamInfo<RangeCase>& param) { return param.param.name; });

TEST(ReadableMemory, RefusesWhatIsNoBuffer) {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  void* freed = VirtualAlloc(nullptr, system.dwPageSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  ASSERT_NE(freed, nullptr);
  VirtualFree(freed, 0, MEM_RELEASE);
  const std::vector<uint8_t> heap(kBytes);

  EXPECT_FALSE(IsReadableMemory(nullptr, kBytes));
  EXPECT_FALSE(IsReadableMemory(reinterpret_cast<const void*>(static_cast<uintptr_t>(0x10)), kBytes));
  EXPECT_FALSE(IsReadableMemory(freed, kBytes));
  // Just 9 bytes remain up to the top of the address space, so the end of the range wraps: on
  // 64-bit, an address ending in F7 plus 40 gives 0x1F, which is below the start.
  EXPECT_FALSE(IsReadableMemory(reinterpret_cast<const void*>(~static_cast<uintptr_t>(0) - 8), kBytes));
  EXPECT_FALSE(IsReadableMemory(heap.data(), 0));
  EXPECT_TRUE(IsReadableMemory(heap.data(), heap.size()));
}

TEST(ReadableMemory, LeavesAGuardPageArmed) {
  Pages pages(kGuard);
  ASSERT_TRUE(pages.Made());
  const uint8_t* guarded = pages.PageEnd(0) - 64;
  ASSERT_FALSE(IsReadableMemory(guarded, kBytes));
  MEMORY_BASIC_INFORMATION region = {};
  // Touching a guard page raises an exception and clears PAGE_GUARD. VirtualQuery reports the
  // protection without touching the page, so it shows whether the check has read from it.
  ASSERT_NE(VirtualQuery(guarded, &region, sizeof(region)), 0u);
  EXPECT_NE(region.Protect & PAGE_GUARD, 0u);
}

}  // namespace
