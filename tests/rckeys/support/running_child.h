// SPDX-License-Identifier: MIT
// RunningChild: a program of the test's folder, run while the test goes on with its own
// messages, with its standard input given and both of its outputs collected.
//
// Its output is read as it arrives, never waited for: a service of Wine's that the child
// started may hold the pipes open long after the child ended.
//
// Ownership: owns the process handle and the pipes; the destructor ends a process still
// running. Thread affinity: one thread, the test's.
#ifndef QUORLIN_TESTS_RCKEYS_RUNNING_CHILD_H
#define QUORLIN_TESTS_RCKEYS_RUNNING_CHILD_H

#include <windows.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "message_pump.h"
#include "unique_any.h"

class RunningChild {
 public:
  // program is a file of the test's folder, or a full path; it and the arguments are UTF-8.
  // input is the whole of the child's standard input, which then ends. folder, if given, is the
  // child's current folder.
  RunningChild(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& input = "", const std::string& folder = "");
  ~RunningChild();
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  bool Started() const { return static_cast<bool>(process_); }
  DWORD Id() const { return id_; }
  // What the child wrote to standard output so far.
  std::string Out();
  // The same of its standard error.
  std::string Err();
  bool HasExited() const;
  // Waits for the end, pumping this thread's messages meanwhile; past timeoutMs the child is
  // ended and the result says so.
  ChildResult Finish(DWORD timeoutMs);

 private:
  void Read();

  win32::unique_handle process_;
  DWORD id_ = 0;
  ULONGLONG start_ = 0;
  win32::unique_handle outPipe_;
  win32::unique_handle errPipe_;
  std::string out_;
  std::string err_;
};

// Between the tests' UTF-8 and the system's UTF-16.
std::wstring Wide(const std::string& text);
std::string Utf8(const std::wstring& text);

// The full path of a file in the test's folder.
std::string TestFolderFile(const std::string& name);

// The child's top-level window of this class, or null once timeoutMs passed; pumps meanwhile.
HWND WaitForWindowOf(DWORD processId, const wchar_t* windowClass, DWORD timeoutMs);

#endif
