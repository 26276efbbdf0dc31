// SPDX-License-Identifier: MIT
#include "dump_drops.h"

#include "dropped_samples_export.h"

std::optional<ULONG> DumpFilterDrops() {
  const HMODULE dump = GetModuleHandleW(L"QuorlinDump.dll");
  if (dump == nullptr) return std::nullopt;
  // GetProcAddress returns a generic function pointer; the export's type is the header's.
  const auto dropped = reinterpret_cast<DumpDroppedSamplesFunction>(
      reinterpret_cast<void*>(GetProcAddress(dump, kDumpDroppedSamplesExport)));
  if (dropped == nullptr) return std::nullopt;
  return dropped();
}
