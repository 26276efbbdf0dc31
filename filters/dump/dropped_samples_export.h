// SPDX-License-Identifier: MIT
// The export of QuorlinDump.dll that counts dropped buffers, for hosts that look it up with
// GetModuleHandle and GetProcAddress: ULONG WINAPI QuorlinDumpDroppedSamples(void), the buffers
// that the dump filters of this process dropped from a full queue, because their window did not
// keep up, since the DLL was loaded. Any thread may call it.
#ifndef QUORLIN_FILTERS_DUMP_DROPPED_SAMPLES_EXPORT_H
#define QUORLIN_FILTERS_DUMP_DROPPED_SAMPLES_EXPORT_H

#include <windows.h>

inline constexpr char kDumpDroppedSamplesExport[] = "QuorlinDumpDroppedSamples";
using DumpDroppedSamplesFunction = ULONG(WINAPI*)();

#endif
