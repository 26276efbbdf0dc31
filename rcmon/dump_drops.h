// SPDX-License-Identifier: MIT
// What rcmon can learn from the dump filter of its own process: how many sample buffers it
// dropped because they came faster than the library took them. Read through the export of
// QuorlinDump.dll (dropped_samples_export.h) while COM still holds that DLL loaded, that is,
// after UnInitRemoteControl and before COM is uninitialised.
#ifndef QUORLIN_RCMON_DUMP_DROPS_H
#define QUORLIN_RCMON_DUMP_DROPS_H

#include <windows.h>

#include <optional>

// The count so far; nothing when no QuorlinDump.dll is loaded (a driver's own dump filter) or it
// has no such export.
std::optional<ULONG> DumpFilterDrops();

#endif
