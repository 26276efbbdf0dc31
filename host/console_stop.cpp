// SPDX-License-Identifier: MIT
#include "console_stop.h"

#include <atomic>

namespace {

// The handler runs on a thread of its own that the system starts.
std::atomic<HWND> g_stopWindow{nullptr};
std::atomic<ConsoleStop::RequestStop> g_requestStop{nullptr};

}  // namespace

ConsoleStop::ConsoleStop(HWND window, RequestStop requestStop) {
  g_requestStop.store(requestStop);
  g_stopWindow.store(window);
  SetConsoleCtrlHandler(&ConsoleStop::Handler, TRUE);
}

ConsoleStop::~ConsoleStop() {
  SetConsoleCtrlHandler(&ConsoleStop::Handler, FALSE);
  g_stopWindow.store(nullptr);
}

BOOL WINAPI ConsoleStop::Handler(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  HWND window = g_stopWindow.load();
  RequestStop requestStop = g_requestStop.load();
  if (window == nullptr || requestStop == nullptr) return FALSE;
  requestStop(window);
  return TRUE;
}
