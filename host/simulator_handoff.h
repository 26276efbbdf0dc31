// SPDX-License-Identifier: MIT
// Hands a receiver simulator script to the simulator that runs inside this process's graph.
#ifndef QUORLIN_HOST_SIMULATOR_HANDOFF_H
#define QUORLIN_HOST_SIMULATOR_HANDOFF_H

#include <string>

// The variable the simulator reads, when its graph runs, for the script's full path.
extern const char kRcSimScriptVariable[];  // "QUORLIN_RCSIM_SCRIPT"

// Checks the script, then sets the variable to its full path in this process, so that it must
// run before InitRemoteControl. On a bad script nothing is set and *error is
// "FILE:LINE: what is wrong".
bool HandScriptToSimulator(const std::string& path, std::string* error);

#endif
