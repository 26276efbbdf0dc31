// SPDX-License-Identifier: MIT
// What QuorlinPCIRC.dll releases when its host goes without UnInitRemoteControl: nothing of the
// graph, whether the process ends or the library is unloaded. Runs dll_exit_host in a process of
// its own and reads what the doubles received.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "unique_any.h"

namespace {

struct HostRun {
  DWORD exitCode = 0xFFFFFFFF;
  std::vector<std::string> lines;
};

HostRun RunExitHost(const char* mode) {
  HostRun run;
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string exe = path;
  exe = exe.substr(0, exe.rfind('\\') + 1) + "dll_exit_host.exe";
  std::string commandLine = "\"" + exe + "\" " + mode;

  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  win32::unique_handle readEnd;
  win32::unique_handle writeEnd;
  EXPECT_TRUE(CreatePipe(readEnd.put(), writeEnd.put(), &inherit, 0));
  SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd.get();
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  const BOOL started = CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  const win32::unique_handle child(process.hProcess);
  const win32::unique_handle childThread(process.hThread);
  writeEnd.reset();
  EXPECT_TRUE(started) << "CreateProcess " << exe << ": error " << GetLastError();
  if (!started) return run;

  std::string output;
  char buffer[512];
  DWORD read = 0;
  while (ReadFile(readEnd.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0) output.append(buffer, read);
  readEnd.reset();
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child.get(), 30000));
  GetExitCodeProcess(child.get(), &run.exitCode);

  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    run.lines.push_back(line);
  }
  return run;
}

// Lines after `marker`, or all lines with a failure if it is missing.
std::vector<std::string> After(const HostRun& run, const std::string& marker) {
  for (size_t i = 0; i < run.lines.size(); ++i) {
    if (run.lines[i] == marker) return {run.lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, run.lines.end()};
  }
  ADD_FAILURE() << "\"" << marker << "\" not in the host's output";
  return run.lines;
}

bool FromTheGraph(const std::string& line) {
  // Class objects are COM's; everything else was handed to the library.
  return line.rfind("host:", 0) != 0 && line.rfind("plugin:", 0) != 0 && line.find("Class:") == std::string::npos;
}

bool IsARelease(const std::string& line) {
  const auto ends = [&](const std::string& tail) {
    return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
  };
  return ends(": Release") || ends(": freed");
}

// At process exit the graph's modules may be gone, so the library releases nothing it was
// handed.
TEST(DllDetach, AtProcessExitReleasesNothingOfTheGraph) {
  const HostRun run = RunExitHost("exit");
  EXPECT_EQ(0u, run.exitCode);
  EXPECT_NE(run.lines.end(), std::find(run.lines.begin(), run.lines.end(), "host: started 0x00000000"));
  for (const std::string& line : After(run, "host: exiting")) {
    EXPECT_FALSE(FromTheGraph(line)) << line;
  }
}

// A plugin of the host's stops remote control from its DllMain while the process ends: the stop
// returns S_OK at once and touches nothing, neither the graph, whose modules may be gone, nor the
// window; the process takes both. A stop that took the exit for an unload would destroy the
// window there.
TEST(DllDetach, StopFromAPluginsDetachAtProcessExitTouchesNothing) {
  const HostRun run = RunExitHost("plugin-exit");
  EXPECT_EQ(0u, run.exitCode);
  EXPECT_NE(run.lines.end(), std::find(run.lines.begin(), run.lines.end(), "host: started 0x00000000"));
  const std::vector<std::string> after = After(run, "host: exiting");
  EXPECT_NE(after.end(), std::find(after.begin(), after.end(), "plugin: UnInitRemoteControl 0x00000000"));
  for (const std::string& line : after) {
    EXPECT_FALSE(FromTheGraph(line)) << line;
    EXPECT_NE(line, "host: the library's window destroyed");
  }
}

// At an unload the graph manager's last release would wait, under the loader lock, for a thread
// of its own: the library lets go of every reference, neither stopping nor emptying the graph,
// and each is released afterwards on a thread of its own.
TEST(DllDetach, AtUnloadReleasesTheGraphAfterwardsAndNothingElse) {
  const HostRun run = RunExitHost("unload");
  EXPECT_EQ(0u, run.exitCode);
  EXPECT_NE(run.lines.end(), std::find(run.lines.begin(), run.lines.end(), "host: started 0x00000000"));
  const std::vector<std::string> after = After(run, "host: unloading");
  EXPECT_NE(after.end(), std::find(after.begin(), after.end(), "host: released"));
  for (const std::string& line : after) {
    if (FromTheGraph(line)) {
      EXPECT_TRUE(IsARelease(line)) << line;
    }
  }
}

}  // namespace
