// SPDX-License-Identifier: MIT
// A receiver simulator script written for one test, and handed to the simulator of this
// process's graphs through QUORLIN_RCSIM_SCRIPT. The simulator reads it each time a graph runs.
//
// Ownership: owns the file, deleted with the object, and the variable, which it clears then.
#ifndef QUORLIN_TESTS_E2E_SIMULATOR_SCRIPT_H
#define QUORLIN_TESTS_E2E_SIMULATOR_SCRIPT_H

#include <cstdint>
#include <string>
#include <vector>

class SimulatorScript {
 public:
  explicit SimulatorScript(const std::string& text);
  ~SimulatorScript();
  SimulatorScript(const SimulatorScript&) = delete;
  SimulatorScript& operator=(const SimulatorScript&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Writes text to a new file in the temporary folder and returns its full path; no other run's
// file ever had the name.
std::string WriteTemporaryFile(const std::string& text, const char* extension);

// Script lines.
std::string CodeLine(uint32_t code);
std::string RawLine(const std::vector<uint8_t>& bytes);
std::string WaitLine(unsigned milliseconds);

#endif
