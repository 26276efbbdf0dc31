// Ctrl+C and Ctrl+Break in rcmon's console: each asks the key window to end the message loop,
// so rcmon still stops remote control and unloads the library before it exits.
#ifndef QUORLIN_RCMON_CONSOLE_STOP_H
#define QUORLIN_RCMON_CONSOLE_STOP_H

#include <windows.h>

// Installs the handler for the lifetime of the object. One instance at a time.
class ConsoleStop {
 public:
  explicit ConsoleStop(HWND keyWindow);
  ~ConsoleStop();
  ConsoleStop(const ConsoleStop&) = delete;
  ConsoleStop& operator=(const ConsoleStop&) = delete;

 private:
  static BOOL WINAPI Handler(DWORD event);
};

#endif
