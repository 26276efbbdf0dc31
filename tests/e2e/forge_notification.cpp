// SPDX-License-Identifier: MIT
// Another process on the desktop, that does to the library's hidden windows in process PROCESS
// what any program can:
//   forge_notification [--post] PROCESS MESSAGE WPARAM...
//     sends each window a message number (the dump filter's, or any other), each WPARAM with
//     lParam 40; with --post, posts them and returns at once;
//   forge_notification stop PROCESS
//     broadcasts the library's stop message, by its registered name, with 0 and 0, then posts it
//     to each window with parameters that a forger would guess;
//   forge_notification modal PROCESS HOST COMMAND EVENTS
//     shows each window and posts it WM_SYSCOMMAND with COMMAND, so that its owner runs
//     DefWindowProcA's loop for it (a move, a size, the system menu); once the event EVENTS.left
//     is set, posts Escape to the host window HOST every 50 ms, which ends that loop, until the
//     event EVENTS.done is set (20 s at most).
// Exits 0 when it found a window, 1 when there was none, 2 on bad arguments, 3 when an event
// never came.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

std::vector<HWND> LibraryWindowsOf(const char* process) {
  Search search{static_cast<DWORD>(std::strtoul(process, nullptr, 0)), {}};
  EnumWindows(&CollectLibraryWindow, reinterpret_cast<LPARAM>(&search));
  return search.windows;
}

uintptr_t Number(const char* text) { return static_cast<uintptr_t>(std::strtoull(text, nullptr, 0)); }

int Forge(int argc, char** argv, bool post) {
  const std::vector<HWND> windows = LibraryWindowsOf(argv[1]);
  const UINT message = static_cast<UINT>(Number(argv[2]));
  for (HWND window : windows) {
    for (int i = 3; i < argc; ++i) {
      const WPARAM wParam = static_cast<WPARAM>(Number(argv[i]));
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

int ForgeStops(const char* process) {
  const UINT stop = RegisterWindowMessageA("QuorlinPCIRC.NotifyWindow.Stop");
  const std::vector<HWND> windows = LibraryWindowsOf(process);
  PostMessageA(HWND_BROADCAST, stop, 0, 0);
  for (HWND window : windows) {
    DWORD owner = 0;
    const DWORD thread = GetWindowThreadProcessId(window, &owner);
    const uintptr_t guesses[][2] = {
        {0, 0}, {1, 1}, {1, 0}, {0, 1}, {~uintptr_t{0}, ~uintptr_t{0}},
        {reinterpret_cast<uintptr_t>(window), reinterpret_cast<uintptr_t>(window)},
        {owner, thread}, {thread, owner}, {stop, stop}, {0x40, 0x40},
    };
    for (const auto& guess : guesses) {
      PostMessageA(window, stop, static_cast<WPARAM>(guess[0]), static_cast<LPARAM>(guess[1]));
    }
  }
  std::printf("stop forged at %zu window(s)\n", windows.size());
  return windows.empty() ? 1 : 0;
}

HANDLE AwaitEvent(const std::string& name, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  HANDLE event = nullptr;
  while (event == nullptr && GetTickCount64() < end) {
    event = OpenEventA(SYNCHRONIZE, FALSE, name.c_str());
    if (event == nullptr) Sleep(10);
  }
  return event;
}

int ForceModalLoop(const char* process, const char* host, const char* command, const std::string& events) {
  const std::vector<HWND> windows = LibraryWindowsOf(process);
  if (windows.empty()) return 1;
  const HANDLE left = AwaitEvent(events + ".left", 20000);
  const HANDLE done = AwaitEvent(events + ".done", 20000);
  if (left == nullptr || done == nullptr) return 3;
  for (HWND window : windows) {
    ShowWindowAsync(window, SW_SHOWNOACTIVATE);
    PostMessageA(window, WM_SYSCOMMAND, static_cast<WPARAM>(Number(command)), 0);
  }
  if (WaitForSingleObject(left, 20000) != WAIT_OBJECT_0) return 3;
  const HWND hostWindow = reinterpret_cast<HWND>(Number(host));
  const ULONGLONG end = GetTickCount64() + 20000;
  while (WaitForSingleObject(done, 50) == WAIT_TIMEOUT) {
    if (GetTickCount64() > end) return 3;
    PostMessageA(hostWindow, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  }
  std::printf("modal loop forced at %zu window(s)\n", windows.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "stop") == 0) return ForgeStops(argv[2]);
  if (argc == 6 && std::strcmp(argv[1], "modal") == 0) return ForceModalLoop(argv[2], argv[3], argv[4], argv[5]);
  const bool post = argc > 1 && std::strcmp(argv[1], "--post") == 0;
  if (post) {
    --argc;
    ++argv;
  }
  if (argc >= 4 && std::strcmp(argv[1], "stop") != 0 && std::strcmp(argv[1], "modal") != 0) return Forge(argc, argv, post);
  std::fprintf(stderr,
               "usage: forge_notification [--post] PROCESS MESSAGE WPARAM...\n"
               "       forge_notification stop PROCESS\n"
               "       forge_notification modal PROCESS HOST COMMAND EVENTS\n");
  return 2;
}
