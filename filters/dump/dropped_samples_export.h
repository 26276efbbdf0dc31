// The export of QuorlinDump.dll that counts dropped buffers, for hosts that look it up with
// GetProcAddress: ULONG WINAPI QuorlinDumpDroppedSamples(void), the buffers that all dump filters
// of this process dropped so far because the window did not keep up.
#ifndef QUORLIN_FILTERS_DUMP_DROPPED_SAMPLES_EXPORT_H
#define QUORLIN_FILTERS_DUMP_DROPPED_SAMPLES_EXPORT_H

#include <windows.h>

inline constexpr char kDumpDroppedSamplesExport[] = "QuorlinDumpDroppedSamples";
using DumpDroppedSamplesFunction = ULONG(WINAPI*)();

#endif
