// SPDX-License-Identifier: MIT
#include "foreground_program.h"

#include <windows.h>

#include "wide_text.h"

// Goes from the foreground window to its process id, then to the process's image path, and returns
// the part after the last slash: "C:\Apps\vlc.exe" gives "vlc.exe". Each step that fails ends in
// an empty string, and the process handle is closed before the result of the path query is looked
// at.
std::string ForegroundProgram() {
  HWND window = GetForegroundWindow();
  DWORD processId = 0;
  if (window == nullptr || GetWindowThreadProcessId(window, &processId) == 0) return {};
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (process == nullptr) return {};
  wchar_t path[MAX_PATH * 2];
  DWORD length = static_cast<DWORD>(sizeof(path) / sizeof(path[0]));
  BOOL named = QueryFullProcessImageNameW(process, 0, path, &length);
  CloseHandle(process);
  if (!named) return {};
  std::wstring_view full(path, length);
  size_t slash = full.find_last_of(L"\\/");
  return Utf8FromWide(slash == std::wstring_view::npos ? full : full.substr(slash + 1));
}
