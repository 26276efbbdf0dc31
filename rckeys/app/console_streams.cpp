#include "console_streams.h"

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>

bool HasStandardHandle(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

bool UseConsole(bool openIfNone) {
  struct Stream {
    DWORD which;
    std::FILE* file;
    const wchar_t* device;
    const char* mode;
    bool given;
    HANDLE handle;
  } streams[] = {{STD_INPUT_HANDLE, stdin, L"CONIN$", "r", false, nullptr},
                 {STD_OUTPUT_HANDLE, stdout, L"CONOUT$", "w", false, nullptr},
                 {STD_ERROR_HANDLE, stderr, L"CONOUT$", "w", false, nullptr}};
  for (Stream& stream : streams) {
    stream.given = HasStandardHandle(stream.which);
    stream.handle = GetStdHandle(stream.which);
  }
  // A console of its own already (CREATE_NEW_CONSOLE) refuses the attach with access denied.
  bool console = AttachConsole(ATTACH_PARENT_PROCESS) || GetLastError() == ERROR_ACCESS_DENIED ||
                 (openIfNone && !streams[1].given && AllocConsole());
  for (Stream& stream : streams) {
    if (stream.given) {
      SetStdHandle(stream.which, stream.handle);
      continue;
    }
    if (!console) continue;
    // The C runtime's descriptor too, which had no handle when the program started.
    HANDLE device = CreateFileW(stream.device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) continue;
    SetStdHandle(stream.which, device);
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(device), _O_TEXT);
    if (descriptor < 0) continue;
    // The stream first gets a descriptor of its own, which it lacks when the program started
    // with no standard handle; that descriptor then becomes the console's.
    if (std::freopen("NUL", stream.mode, stream.file) != nullptr && _fileno(stream.file) >= 0 &&
        _fileno(stream.file) != descriptor) {
      _dup2(descriptor, _fileno(stream.file));
      _close(descriptor);
    }
    std::setvbuf(stream.file, nullptr, _IONBF, 0);
  }
  return console;
}
