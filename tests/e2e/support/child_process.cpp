// SPDX-License-Identifier: MIT
#include "child_process.h"

#include <mutex>
#include <thread>

#include "command_line.h"
#include "unique_any.h"

namespace {

// Starts a program from the running test's own folder, collects both output streams through pipes
// and measures how long it ran. One thread per pipe appends to the result while the calling thread
// waits for the child, sends the Ctrl+C if asked and kills the child at the limit. The output
// strings are shared between these threads, and g_outputMutex guards them until the readers are
// joined. Every early return leaves started false, which callers must check before the other
// fields.
std::string ProgramPath(const std::string& program) {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length < MAX_PATH ? length : 0);
  folder.resize(folder.find_last_of('\\') + 1);
  return folder + program;
}

std::mutex g_outputMutex;

// Runs until the pipe has no writer left and ReadFile fails. The lock covers just the append, so a
// blocked read never keeps HasWholeLine waiting.
void Drain(HANDLE pipe, std::string* text) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    std::lock_guard<std::mutex> lock(g_outputMutex);
    text->append(buffer, got);
  }
}

// Returning TRUE stops the default handler, which would end this process. Other console events are
// passed on.
BOOL WINAPI IgnoreCtrlC(DWORD event) { return event == CTRL_C_EVENT; }

// A console of this process's own, so that a Ctrl+C for it reaches the child and this process
// alone besides. Made once; this process ignores the Ctrl+C. The test's output stays where it
// went before.
bool ShareAConsole() {
  // The static is set on the first call, so a failure is remembered too and not tried again.
  static const bool ready = [] {
    // A process can have one console at a time, so the inherited one must go before AllocConsole
    // can succeed.
    FreeConsole();
    if (!AllocConsole()) return false;
    return SetConsoleCtrlHandler(&IgnoreCtrlC, TRUE) != FALSE;
  }();
  return ready;
}

bool HasWholeLine(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_outputMutex);
  return text.find('\n') != std::string::npos;
}

struct Pipe {
  win32::unique_handle read;
  win32::unique_handle write;
  bool Open() {
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    // Both ends are created inheritable, and the read end is then taken out so that the child
    // receives just the write ends.
    return CreatePipe(read.put(), write.put(), &inherit, 0) &&
           SetHandleInformation(read.get(), HANDLE_FLAG_INHERIT, 0);
  }
};

}  // namespace

ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     DWORD timeoutMs, ChildInterrupt interrupt) {
  ChildResult result;
  if (interrupt != ChildInterrupt::kNever && !ShareAConsole()) return result;
  Pipe out, err;
  if (!out.Open() || !err.Open()) return result;

  std::string path = ProgramPath(program);
  std::string commandLine = QuoteCommandLineArgument(path);
  for (const std::string& argument : arguments) commandLine += " " + QuoteCommandLineArgument(argument);

  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out.write.get();
  startup.hStdError = err.write.get();
  PROCESS_INFORMATION process = {};
  // Taken before the process is created, so both the limit and the reported time include its
  // start.
  ULONGLONG start = GetTickCount64();
  if (!CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return result;
  }
  result.started = true;
  const win32::unique_handle child(process.hProcess);
  const win32::unique_handle childThread(process.hThread);
  // The child has its own copies now. If this process kept these open, the pipes would never end
  // and the joins below would hang.
  out.write.reset();
  err.write.reset();

  std::thread outReader(Drain, out.read.get(), &result.out);
  std::thread errReader(Drain, err.read.get(), &result.err);
  const ULONGLONG deadline = start + timeoutMs;
  // True means that no Ctrl+C is left to send, which holds from the start when none was asked for.
  bool interrupted = interrupt == ChildInterrupt::kNever;
  constexpr DWORD kPollMs = 20;
  DWORD wait = WAIT_TIMEOUT;
  for (ULONGLONG now = start; wait == WAIT_TIMEOUT && now < deadline; now = GetTickCount64()) {
    // With nothing left to send, one wait covers all the remaining time. Until then it wakes every
    // 20 ms to look for the first line. The loop condition keeps now below the deadline, so the
    // subtraction cannot wrap.
    wait = WaitForSingleObject(child.get(), interrupted ? static_cast<DWORD>(deadline - now) : kPollMs);
    if (!interrupted && HasWholeLine(result.out)) {
      // Group 0 addresses every process on the console, this one included, hence IgnoreCtrlC. If
      // sending fails the flag stays false and the next round tries again.
      interrupted = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != FALSE;
    }
  }
  if (wait != WAIT_OBJECT_0) {
    result.timedOut = true;
    TerminateProcess(child.get(), 124);
    // Termination is asynchronous, so this waits until the process is really gone before its exit
    // code is read.
    WaitForSingleObject(child.get(), INFINITE);
  }
  result.milliseconds = GetTickCount64() - start;
  GetExitCodeProcess(child.get(), &result.exitCode);
  // The readers write into result, so both must finish before it is returned.
  outReader.join();
  errReader.join();
  return result;
}
