// SPDX-License-Identifier: MIT
// Ctrl+C and Ctrl+Break in a host's console: each asks the host's window to end its message
// loop, so the host still stops remote control and unloads the library before it exits.
#ifndef QUORLIN_HOST_CONSOLE_STOP_H
#define QUORLIN_HOST_CONSOLE_STOP_H

#include <windows.h>

// Installs the handler for the lifetime of the object. One instance at a time. requestStop is
// called on the system's handler thread with window, so it must be safe from any thread.
class ConsoleStop {
 public:
  using RequestStop = void (*)(HWND window);
  ConsoleStop(HWND window, RequestStop requestStop);
  ~ConsoleStop();
  ConsoleStop(const ConsoleStop&) = delete;
  ConsoleStop& operator=(const ConsoleStop&) = delete;

 private:
  static BOOL WINAPI Handler(DWORD event);
};

#endif
