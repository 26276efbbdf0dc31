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

// program is a file name in the test's folder; each argument is quoted for the command line.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     DWORD timeoutMs);

#endif
