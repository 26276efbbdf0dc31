// SPDX-License-Identifier: MIT
#include "program_starter.h"

#include <windows.h>

#include "remote_control_library.h"
#include "wide_text.h"

bool StartProgram(const std::string& program, const std::string& arguments, std::string* error) {
  const std::wstring path = WideFromUtf8(program);
  // The path is both the program that runs and, quoted, the command line's first word.
  std::wstring commandLine = L"\"" + path + L"\"";
  if (!arguments.empty()) commandLine += L" " + WideFromUtf8(arguments);
  // The program starts in its own folder.
  std::wstring folder = path.substr(0, path.find_last_of(L'\\') + 1);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.c_str(), &startup, &process)) {
    *error = "cannot start " + program + ": " + SystemErrorText(GetLastError(), path);
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}
