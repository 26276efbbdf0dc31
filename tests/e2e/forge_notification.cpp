// SPDX-License-Identifier: MIT
// forge_notification [--post] PROCESS MESSAGE WPARAM...: another process on the desktop that sends
// the library's hidden windows in process PROCESS a message number (the dump filter's, or any
// other), each WPARAM with lParam 40, as any program can; with --post, posts them and returns at
// once. Exits 0 when it found a window to send to, 1 when there was none, 2 on bad arguments.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fixed_interface.h"

namespace {

struct Search {
  DWORD process;
  std::vector<HWND> windows;
};

BOOL CALLBACK CollectLibraryWindow(HWND window, LPARAM search) {
  auto* s = reinterpret_cast<Search*>(search);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char name[64];
  if (process == s->process && GetClassNameA(window, name, sizeof(name)) &&
      std::strcmp(name, fixed::kWindowClass) == 0) {
    s->windows.push_back(window);
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  const bool post = argc > 1 && std::strcmp(argv[1], "--post") == 0;
  if (post) {
    --argc;
    ++argv;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: forge_notification [--post] PROCESS MESSAGE WPARAM...\n");
    return 2;
  }
  Search search{static_cast<DWORD>(std::strtoul(argv[1], nullptr, 0)), {}};
  const UINT message = static_cast<UINT>(std::strtoul(argv[2], nullptr, 0));
  EnumWindows(&CollectLibraryWindow, reinterpret_cast<LPARAM>(&search));
  const std::vector<HWND>& windows = search.windows;
  for (HWND window : windows) {
    for (int i = 3; i < argc; ++i) {
      const WPARAM wParam = static_cast<WPARAM>(std::strtoull(argv[i], nullptr, 0));
      DWORD_PTR result = 0;
      if (post) {
        PostMessageA(window, message, wParam, 40);
      } else {
        SendMessageTimeoutA(window, message, wParam, 40, SMTO_NORMAL, 5000, &result);
      }
    }
  }
  std::printf("sent to %zu window(s)\n", windows.size());
  return windows.empty() ? 1 : 0;
}
