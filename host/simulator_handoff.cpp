// SPDX-License-Identifier: MIT
#include "simulator_handoff.h"

#include <windows.h>

#include <cstdlib>

#include <rcsim_script.h>

const char kRcSimScriptVariable[] = "QUORLIN_RCSIM_SCRIPT";

bool HandScriptToSimulator(const std::string& path, std::string* error) {
  RcSimScript script = LoadRcSimScript(path);
  if (!script.ok) {
    *error = script.error;
    return false;
  }
  char fullPath[MAX_PATH];
  DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, fullPath, nullptr);
  if (length == 0 || length >= MAX_PATH) {
    *error = path + ": cannot make a full path of it";
    return false;
  }
  // Both the process environment and the C runtime's copy of it, whichever the simulator reads.
  if (!SetEnvironmentVariableA(kRcSimScriptVariable, fullPath) ||
      _putenv_s(kRcSimScriptVariable, fullPath) != 0) {
    *error = std::string("cannot set ") + kRcSimScriptVariable;
    return false;
  }
  return true;
}
