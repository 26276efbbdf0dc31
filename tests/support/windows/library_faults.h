// SPDX-License-Identifier: MIT
// Faults in QuorlinPCIRC.dll that a test would otherwise not see. Wine ignores an exception
// raised inside a window procedure and carries on, so a library that faults in its own window
// (for example after its image was unloaded under a running thread) passes any test that only
// checks what happens afterwards. The watch counts every first-chance fault whose address lies
// in an image of QuorlinPCIRC.dll that this process has loaded, the ones already unloaded
// included: each image's range is recorded from the loader's notifications as it loads.
//
// A fault is what the processor or the system raises (an access violation, an illegal
// instruction, a breakpoint, a stack overflow...), not an exception a program raises for its own
// purposes (a C++ exception, OutputDebugString).
//
// Thread affinity: any thread. The watch is process-wide and stays until the process ends.
#ifndef QUORLIN_TESTS_SUPPORT_WINDOWS_LIBRARY_FAULTS_H
#define QUORLIN_TESTS_SUPPORT_WINDOWS_LIBRARY_FAULTS_H

#ifdef __cplusplus
extern "C" {
#endif

// What the watch does at a fault: count it (a test program checks the count around each test),
// or write it to standard error and end the process with kQuorlinLibraryFaultExitCode (a child
// host whose parent reads its exit status).
enum QuorlinLibraryFaultAction { kQuorlinLibraryFaultCount, kQuorlinLibraryFaultExit };
enum { kQuorlinLibraryFaultExitCode = 125 };

// Starts the watch; the first call's action holds. Call it before the library loads: an image
// loaded earlier is recorded too, but an image that came and went before the call is not.
// Returns 0 when the loader's notifications are not available, so that unloaded images cannot be
// recorded; 1 otherwise.
int QuorlinLibraryFaultsWatch(enum QuorlinLibraryFaultAction action);
// Faults counted since the watch started.
long QuorlinLibraryFaultsCount(void);
// A description of the latest fault ("exception 0xC0000005 at QuorlinPCIRC.dll+0x1A2B, thread
// 1234"), or "" when none was counted. Valid until the next fault.
const char* QuorlinLibraryFaultsLatest(void);

#ifdef __cplusplus
}
#endif

#endif
