// SPDX-License-Identifier: MIT
#include "running_child.h"

#include <utility>

#include "command_line.h"

namespace {

// Starts a child process with its standard streams on pipes, feeds its input, collects its outputs
// and waits for its end while the test thread keeps pumping messages. The constructor does the
// whole launch; if a step up to process creation fails, process_ stays empty, and Started and
// HasExited go by that. Finish polls Read and HasExited through PumpUntil, then reads once more
// after the exit. WaitForWindowOf polls in the same way for a window of a given process.
struct Pipe {
  win32::unique_handle read;
  win32::unique_handle write;
  // The child's end is inherited; ours is not.
  bool Open(bool childReads) {
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    if (!CreatePipe(read.put(), write.put(), &inherit, 0)) return false;
    // CreatePipe gives both ends the same attributes, so the flag is taken off one afterwards. A
    // child that inherited the write end of its own input would hold it open and never see that
    // input end.
    return SetHandleInformation(childReads ? write.get() : read.get(), HANDLE_FLAG_INHERIT, 0) != FALSE;
  }
};

}  // namespace

std::string TestFolderFile(const std::string& name) {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length < MAX_PATH ? length : 0);
  // Keeps the last backslash: C:\t\a.exe becomes C:\t\. A path that did not fit leaves folder
  // empty, npos + 1 wraps to 0, and the bare name is returned.
  folder.resize(folder.find_last_of('\\') + 1);
  return folder + name;
}

std::wstring Wide(const std::string& text) {
  // The conversion call treats a length of 0 as an error, so empty text is answered first.
  // Otherwise one call measures and a second fills; with an explicit length no terminator is
  // counted.
  if (text.empty()) return {};
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                   nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                      nullptr);
  return narrow;
}

RunningChild::RunningChild(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& input, const std::string& folder) {
  Pipe in, out, err;
  if (!in.Open(true) || !out.Open(false) || !err.Open(false)) return;
  const std::string path = program.find('\\') == std::string::npos ? TestFolderFile(program) : program;
  std::string commandLine = QuoteCommandLineArgument(path);
  for (const std::string& argument : arguments) commandLine += " " + QuoteCommandLineArgument(argument);
  // Not const, because CreateProcessW may write into the command line buffer.
  std::wstring wideCommandLine = Wide(commandLine);
  const std::wstring widePath = Wide(path);
  const std::wstring wideFolder = Wide(folder);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.read.get();
  startup.hStdOutput = out.write.get();
  startup.hStdError = err.write.get();
  PROCESS_INFORMATION process = {};
  // Taken before the launch, so the time Finish reports includes creating the process.
  start_ = GetTickCount64();
  if (!CreateProcessW(widePath.c_str(), wideCommandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      folder.empty() ? nullptr : wideFolder.c_str(), &startup, &process)) {
    return;
  }
  const win32::unique_handle thread(process.hThread);
  process_.reset(process.hProcess);
  id_ = process.dwProcessId;
  // Once the child has its own copies, ours must go, or the pipes would stay open from this side
  // after the child is done with them.
  in.read.reset();
  out.write.reset();
  err.write.reset();
  // Small enough for the pipe's buffer, so the write does not wait for the child.
  DWORD written = 0;
  if (!input.empty()) WriteFile(in.write.get(), input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
  // Closing the last write end is what gives the child its end of input, at once when input is
  // empty.
  in.write.reset();
  outPipe_ = std::move(out.read);
  errPipe_ = std::move(err.read);
}

RunningChild::~RunningChild() {
  if (process_) {
    if (!HasExited()) TerminateProcess(process_.get(), 124);
    // TerminateProcess only begins the end; the wait makes sure the process is gone when the
    // destructor returns.
    WaitForSingleObject(process_.get(), INFINITE);
  }
}

void RunningChild::Read() {
  for (auto [pipe, text] : {std::pair{outPipe_.get(), &out_}, std::pair{errPipe_.get(), &err_}}) {
    DWORD available = 0;
    // PeekNamedPipe returns at once with the bytes waiting, and ReadFile asks for no more than
    // those, so neither blocks while the child is silent.
    while (pipe != nullptr && PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      std::string buffer(available, '\0');
      DWORD got = 0;
      if (!ReadFile(pipe, buffer.data(), available, &got, nullptr)) break;
      text->append(buffer, 0, got);
    }
  }
}

std::string RunningChild::Out() {
  Read();
  return out_;
}

std::string RunningChild::Err() {
  Read();
  return err_;
}

bool RunningChild::HasExited() const {
  // A child that never started counts as exited; the zero timeout makes this a poll.
  return !process_ || WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0;
}

ChildResult RunningChild::Finish(DWORD timeoutMs) {
  ChildResult result;
  result.started = Started();
  if (!result.started) return result;
  if (!PumpUntil(
          [this] {
            // Reading on each poll keeps a child with much output from blocking on a full pipe and
            // never ending.
            Read();
            return HasExited();
          },
          timeoutMs)) {
    result.timedOut = true;
    TerminateProcess(process_.get(), 124);
    WaitForSingleObject(process_.get(), INFINITE);
  }
  result.milliseconds = GetTickCount64() - start_;
  GetExitCodeProcess(process_.get(), &result.exitCode);
  // All the child wrote is in the pipes once it has ended.
  Read();
  result.out = out_;
  result.err = err_;
  return result;
}

namespace {

struct WindowSearch {
  DWORD processId;
  const wchar_t* windowClass;
  HWND found;
};

// TRUE continues the enumeration, FALSE stops it at the first match.
BOOL CALLBACK MatchWindow(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<WindowSearch*>(parameter);
  DWORD owner = 0;
  wchar_t name[64];
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->processId || GetClassNameW(window, name, 64) == 0 ||
      wcscmp(name, search->windowClass) != 0) {
    return TRUE;
  }
  search->found = window;
  return FALSE;
}

}  // namespace

HWND WaitForWindowOf(DWORD processId, const wchar_t* windowClass, DWORD timeoutMs) {
  WindowSearch search{processId, windowClass, nullptr};
  PumpUntil(
      [&] {
        EnumWindows(&MatchWindow, reinterpret_cast<LPARAM>(&search));
        // EnumWindows also returns FALSE when the callback stops it, so success is judged by
        // found.
        return search.found != nullptr;
      },
      timeoutMs);
  return search.found;
}
