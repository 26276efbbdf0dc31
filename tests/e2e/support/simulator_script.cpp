// SPDX-License-Identifier: MIT
#include "simulator_script.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Writes a test's script to a temporary file and names that file in an environment variable, then
// clears the variable and deletes the file on destruction. The variable holds one path at a time:
// a later script replaces an earlier one's, and the end of either clears it. The line helpers
// build the text that is passed in.
const char kScriptVariable[] = "QUORLIN_RCSIM_SCRIPT";

void SetScriptVariable(const char* value) {
  // Both the process environment and the C runtime's copy, whichever the simulator reads.
  SetEnvironmentVariableA(kScriptVariable, value);
  // An empty value removes the variable from the runtime's copy; a null one is not allowed here.
  _putenv_s(kScriptVariable, value != nullptr ? value : "");
}

}  // namespace

std::string WriteTemporaryFile(const std::string& text, const char* extension) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  // The moment in the name as well: Wine reuses process ids from run to run, and a name of an
  // earlier run would meet what that run left beside it.
  static LONG serial = 0;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  char path[MAX_PATH];
  std::snprintf(path, sizeof(path), "%squorlin-e2e-%lu-%08lx%08lx-%ld%s", folder,
                static_cast<unsigned long>(GetCurrentProcessId()), static_cast<unsigned long>(now.dwHighDateTime),
                static_cast<unsigned long>(now.dwLowDateTime), static_cast<long>(InterlockedIncrement(&serial)),
                extension);
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return {};
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  return path;
}

SimulatorScript::SimulatorScript(const std::string& text)
    : path_(WriteTemporaryFile(text, ".rcsim")) {
  SetScriptVariable(path_.c_str());
}

SimulatorScript::~SimulatorScript() {
  SetScriptVariable(nullptr);
  DeleteFileA(path_.c_str());
}

std::string CodeLine(uint32_t code) {
  char line[32];
  std::snprintf(line, sizeof(line), "code 0x%08lX\n", static_cast<unsigned long>(code));
  return line;
}

std::string RawLine(const std::vector<uint8_t>& bytes) {
  std::string line = "raw ";
  char hex[3];
  for (uint8_t value : bytes) {
    // Always two digits: the bytes 0x0A and 0xFF give "raw 0AFF".
    std::snprintf(hex, sizeof(hex), "%02X", value);
    line += hex;
  }
  return line + "\n";
}

std::string WaitLine(unsigned milliseconds) { return "wait " + std::to_string(milliseconds) + "\n"; }
