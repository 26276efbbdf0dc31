// SPDX-License-Identifier: MIT
// Linked into a child host as an object: the fault watch starts before main, and a fault in the
// library ends the host with kQuorlinLibraryFaultExitCode, which its parent test sees.
#include "library_faults.h"

namespace {

const int g_watching = QuorlinLibraryFaultsWatch(kQuorlinLibraryFaultExit);

}  // namespace
