// SPDX-License-Identifier: MIT
// What a process holds of the system's objects, for leak checks across start and stop cycles.
#ifndef QUORLIN_TESTS_E2E_PROCESS_RESOURCES_H
#define QUORLIN_TESTS_E2E_PROCESS_RESOURCES_H

#include <string>

struct ProcessResources {
  unsigned long handles = 0;      // kernel handles open in this process
  unsigned long userObjects = 0;  // USER objects (GetGuiResources), where the system counts them
  unsigned long windows = 0;      // windows of this process, message-only ones included

  std::string ToString() const;
};

// Where GetProcessHandleCount or GetGuiResources answers nothing (Wine implements neither), the
// handles are counted by probing the handle table, and userObjects stays 0; the window count
// is then the measure of USER objects.
ProcessResources MeasureProcessResources();

#endif
