// SPDX-License-Identifier: MIT
// Holds a prefix's desktop for a whole test run. Wine's desktop process takes the standard
// output and error of the program that first needs the desktop, and lives until the last program
// of the prefix ends; were that a test program, its test runner would wait on its output until
// then. The Wine server fixture starts this program first, with its output going nowhere; it
// makes the desktop, writes the file named by its argument once it has, and waits until the
// server is ended.
// Usage: quorlin_desktop_keeper READY_FILE
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  if (GetDesktopWindow() == NULL) return 1;
  HANDLE ready = CreateFileW(argv[1], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (ready == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(ready);
  Sleep(INFINITE);
  return 0;
}
