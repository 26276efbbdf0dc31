// RunningChild: a program of the test's folder, run while the test goes on with its own
// messages, with its standard input given and both of its outputs collected.
//
// Ownership: owns the process handle and the reader threads; the destructor ends a process
// still running and joins them. Thread affinity: one thread, the test's.
#ifndef QUORLIN_TESTS_RCKEYS_RUNNING_CHILD_H
#define QUORLIN_TESTS_RCKEYS_RUNNING_CHILD_H

#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

class RunningChild {
 public:
  // input is the whole of the child's standard input, which then ends.
  RunningChild(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& input = "");
  ~RunningChild();
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  bool Started() const { return process_ != nullptr; }
  DWORD Id() const { return id_; }
  std::string Out() const;
  bool HasExited() const;
  // Waits for the end, pumping this thread's messages meanwhile; past timeoutMs the child is
  // ended and the result says so.
  ChildResult Finish(DWORD timeoutMs);

 private:
  void Drain(HANDLE pipe, std::string* text);

  HANDLE process_ = nullptr;
  DWORD id_ = 0;
  ULONGLONG start_ = 0;
  mutable std::mutex mutex_;
  std::string out_;
  std::string err_;
  std::vector<std::thread> readers_;
};

// The full path of a file in the test's folder.
std::string TestFolderFile(const std::string& name);

// The child's top-level window of this class, or null once timeoutMs passed; pumps meanwhile.
HWND WaitForWindowOf(DWORD processId, const wchar_t* windowClass, DWORD timeoutMs);

// Pumps this thread's messages for the whole time, or until done() holds.
template <typename Done>
bool PumpUntil(Done done, DWORD timeoutMs);
void PumpFor(DWORD milliseconds);

template <typename Done>
bool PumpUntil(Done done, DWORD timeoutMs) {
  ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (!done()) {
    if (GetTickCount64() >= deadline) return false;
    PumpFor(10);
  }
  return true;
}

#endif
