// SPDX-License-Identifier: MIT
#include "console_streams.h"

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>

bool HasStandardHandle(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

ConsoleStreams UseConsole(bool openIfNone) {
  struct Stream {
    DWORD which;
    std::FILE** file;
    const wchar_t* device;
    bool given;
  };
  ConsoleStreams streams;
  std::FILE* input = nullptr;
  Stream each[] = {{STD_INPUT_HANDLE, &input, L"CONIN$", false},
                   {STD_OUTPUT_HANDLE, &streams.out, L"CONOUT$", false},
                   {STD_ERROR_HANDLE, &streams.err, L"CONOUT$", false}};
  HANDLE handles[3];
  for (size_t i = 0; i < 3; ++i) {
    each[i].given = HasStandardHandle(each[i].which);
    handles[i] = GetStdHandle(each[i].which);
  }
  // A console of its own already (CREATE_NEW_CONSOLE) refuses the attach with access denied.
  streams.console = AttachConsole(ATTACH_PARENT_PROCESS) || GetLastError() == ERROR_ACCESS_DENIED ||
                    (openIfNone && !each[1].given && AllocConsole());
  for (size_t i = 0; i < 3; ++i) {
    Stream& stream = each[i];
    if (stream.given) {
      SetStdHandle(stream.which, handles[i]);
      continue;
    }
    if (!streams.console) continue;
    HANDLE device = CreateFileW(stream.device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) continue;
    SetStdHandle(stream.which, device);
    if (stream.which == STD_INPUT_HANDLE) continue;  // read through the handle alone
    // A stream of the C runtime's own: stdout and stderr have none when the program started
    // without standard handles.
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(device), _O_TEXT);
    std::FILE* file = descriptor >= 0 ? _fdopen(descriptor, "w") : nullptr;
    if (file == nullptr) continue;
    std::setvbuf(file, nullptr, _IONBF, 0);
    *stream.file = file;
  }
  return streams;
}
