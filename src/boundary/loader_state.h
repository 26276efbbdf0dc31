// SPDX-License-Identifier: MIT
// Whether the calling thread may wait for another thread: not while it holds the loader lock (a
// DllMain runs) and not while the process is ending. Answered with ntdll's own functions; where
// one is missing the answer is no.
#ifndef QUORLIN_BOUNDARY_LOADER_STATE_H
#define QUORLIN_BOUNDARY_LOADER_STATE_H

// The calling thread holds the process's loader lock.
bool IsLoaderLockHeldByThisThread();
// The process is ending (ExitProcess is running the modules' detach).
bool IsProcessEnding();

#endif
