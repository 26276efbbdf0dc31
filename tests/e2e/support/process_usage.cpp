// SPDX-License-Identifier: MIT
#include "process_usage.h"

#include <psapi.h>

#include <vector>

namespace {

// Asks the system for processor time, private memory, heap use and file size, and reports a failed
// query as 0. Times and file sizes arrive as two 32-bit halves and are joined into 64 bits, so a
// high half of 1 and a low half of 5 give 4294967301. The private byte count and the name of its
// source choose by the same rule, but each takes its own reading.
uint64_t Ticks(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

bool MemoryCounters(PROCESS_MEMORY_COUNTERS_EX* counters) {
  *counters = {};
  counters->cb = sizeof(*counters);
  return GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(counters),
                              sizeof(*counters)) != FALSE;
}

// Sums the blocks in use of one heap. The lock keeps other threads from changing the heap between
// two steps of the walk, and the zeroed entry makes HeapWalk begin at the first block.
uint64_t BusyBytes(HANDLE heap) {
  if (!HeapLock(heap)) return 0;
  uint64_t bytes = 0;
  PROCESS_HEAP_ENTRY entry = {};
  while (HeapWalk(heap, &entry)) {
    if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) bytes += entry.cbData;
  }
  HeapUnlock(heap);
  return bytes;
}

}  // namespace

uint64_t ProcessCpuTime() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  return Ticks(kernel) + Ticks(user);
}

uint64_t ProcessPrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters;
  if (!MemoryCounters(&counters)) return 0;
  return counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
}

const char* ProcessPrivateBytesSource() {
  PROCESS_MEMORY_COUNTERS_EX counters;
  if (!MemoryCounters(&counters)) return "none";
  return counters.PrivateUsage != 0 ? "PrivateUsage" : "PagefileUsage";
}

uint64_t HeapBytesInUse() {
  // Room for more heaps than the process has; a count above the room asks again with enough.
  std::vector<HANDLE> heaps(64);
  DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
  if (count > heaps.size()) {
    // The 16 spare places allow for heaps created between the two calls: a first count of 70 makes
    // room for 86.
    heaps.resize(count + 16);
    count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
  }
  // A count still above the room means the list was not filled, so nothing is walked.
  if (count == 0 || count > heaps.size()) return 0;
  uint64_t bytes = 0;
  for (DWORD i = 0; i < count; ++i) bytes += BusyBytes(heaps[i]);
  return bytes;
}

uint64_t FileBytes(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}
