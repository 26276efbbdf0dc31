// SPDX-License-Identifier: MIT
#include "readable_memory.h"

#include <windows.h>

#include <cstdint>

namespace {

constexpr DWORD kReadableProtections = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY |
                                       PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                                       PAGE_EXECUTE_WRITECOPY;

// PAGE_GUARD is a modifier added to a base protection, so a guarded read-write page passes the
// mask test and needs its own check.
bool IsReadableRegion(const MEMORY_BASIC_INFORMATION& region) {
  return region.State == MEM_COMMIT && (region.Protect & kReadableProtections) != 0 &&
         (region.Protect & (PAGE_GUARD | PAGE_NOACCESS)) == 0;
}

}  // namespace

bool IsReadableMemory(const void* address, size_t size) {
  if (address == nullptr || size == 0) return false;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(address);
  // A wrapped end would lie below begin, so the loop would not run and the range would pass
  // unchecked.
  if (begin + size < begin) return false;
  const uintptr_t end = begin + size;
  // Pages of equal state come back as one region; a range may still span several.
  for (uintptr_t at = begin; at < end;) {
    MEMORY_BASIC_INFORMATION region = {};
    if (VirtualQuery(reinterpret_cast<const void*>(at), &region, sizeof(region)) == 0) return false;
    if (!IsReadableRegion(region)) return false;
    // The region starts at or below the queried address, so its end is counted from BaseAddress:
    // for 0x1FF0 and size 0x20, a region ending at 0x2000 leads to a second query there.
    const uintptr_t regionEnd = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
    if (regionEnd <= at) return false;
    at = regionEnd;
  }
  return true;
}
