// SPDX-License-Identifier: MIT
// Runs a program of the test's folder as a user would, and collects its exit status and both
// of its output streams.
#ifndef QUORLIN_TESTS_E2E_CHILD_PROCESS_H
#define QUORLIN_TESTS_E2E_CHILD_PROCESS_H

#include <windows.h>

#include <string>
#include <vector>

struct ChildResult {
  bool started = false;
  bool timedOut = false;  // killed at the limit; exitCode is then meaningless
  DWORD exitCode = 0;
  std::string out;
  std::string err;
  ULONGLONG milliseconds = 0;
};

enum class ChildInterrupt {
  kNever,
  // Ctrl+C as soon as the first whole line is out, as a user at the console presses it.
  kCtrlCAfterFirstLine,
};

// program is a file name in the test's folder; each argument is quoted for the command line.
// With an interrupt, the child shares a console of this process's own, which this process
// keeps and whose Ctrl+C it ignores.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     DWORD timeoutMs, ChildInterrupt interrupt = ChildInterrupt::kNever);

#endif
