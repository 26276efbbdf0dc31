#include "console_streams.h"

#include <cstdio>

bool HasStandardHandle(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

bool UseConsole(bool openIfNone) {
  struct Stream {
    DWORD which;
    std::FILE* file;
    const char* device;
    const char* mode;
    bool given;
    HANDLE handle;
  } streams[] = {{STD_INPUT_HANDLE, stdin, "CONIN$", "r", false, nullptr},
                 {STD_OUTPUT_HANDLE, stdout, "CONOUT$", "w", false, nullptr},
                 {STD_ERROR_HANDLE, stderr, "CONOUT$", "w", false, nullptr}};
  for (Stream& stream : streams) {
    stream.given = HasStandardHandle(stream.which);
    stream.handle = GetStdHandle(stream.which);
  }
  bool console = AttachConsole(ATTACH_PARENT_PROCESS) ||
                 (openIfNone && !streams[1].given && AllocConsole());
  for (Stream& stream : streams) {
    if (stream.given) {
      SetStdHandle(stream.which, stream.handle);
    } else if (console) {
      if (std::freopen(stream.device, stream.mode, stream.file) != nullptr) {
        std::setvbuf(stream.file, nullptr, _IONBF, 0);
      }
    }
  }
  return console;
}
