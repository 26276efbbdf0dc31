#include "console_stop.h"

#include <atomic>

#include "key_window.h"

namespace {

// The handler runs on a thread of its own that the system starts.
std::atomic<HWND> g_stopWindow{nullptr};

}  // namespace

ConsoleStop::ConsoleStop(HWND keyWindow) {
  g_stopWindow.store(keyWindow);
  SetConsoleCtrlHandler(&ConsoleStop::Handler, TRUE);
}

ConsoleStop::~ConsoleStop() {
  SetConsoleCtrlHandler(&ConsoleStop::Handler, FALSE);
  g_stopWindow.store(nullptr);
}

BOOL WINAPI ConsoleStop::Handler(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  HWND window = g_stopWindow.load();
  if (window == nullptr) return FALSE;
  KeyWindow::RequestStop(window);
  return TRUE;
}
