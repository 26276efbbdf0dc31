// SPDX-License-Identifier: MIT
// The running rckeys as the Windows Installer package's test sees it, through its window:
//   rckeys_window find SECONDS     waits for its window; prints its program's path
//   rckeys_window menu             opens its notification-area menu, as a click on the icon does
//   rckeys_window dialog           opens a dialog of its own: the receiver check's "Save report…"
//                                  file dialog, as its menu and the check window's button do
// menu and dialog return once the menu or the dialog is on the screen. Exit status 0 when done, 1
// when there is no rckeys or nothing opened in time.
#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

// rckeys' window class and what its menu and icon send it; the check window's class and the
// command of its "Save report…" button.
#define RCKEYS_CLASS L"QuorlinRcKeysWnd"
#define TRAY_MESSAGE (WM_APP + 2)
#define COMMAND_CHECK_RECEIVER 107
#define CHECK_CLASS L"QuorlinRcKeysCheckWnd"
#define CHECK_SAVE_REPORT 304

struct Search {
  DWORD process;
  const wchar_t* windowClass;
  HWND found;
};

static BOOL CALLBACK Match(HWND window, LPARAM parameter) {
  struct Search* search = (struct Search*)parameter;
  DWORD process = 0;
  wchar_t name[32];
  GetWindowThreadProcessId(window, &process);
  if (process == search->process && IsWindowVisible(window) && GetClassNameW(window, name, 32) > 0 &&
      wcscmp(name, search->windowClass) == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The visible window of the class in search's process, waiting up to 10 seconds.
static HWND WaitForWindowOf(struct Search* search) {
  for (int tries = 0; tries < 100 && search->found == NULL; ++tries) {
    Sleep(100);
    EnumWindows(Match, (LPARAM)search);
  }
  return search->found;
}

static HWND WaitForRckeys(DWORD milliseconds) {
  for (DWORD waited = 0;; waited += 100) {
    HWND window = FindWindowW(RCKEYS_CLASS, NULL);
    if (window != NULL || waited >= milliseconds) return window;
    Sleep(100);
  }
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  if (wcscmp(argv[1], L"find") == 0) {
    HWND window = WaitForRckeys(argc > 2 ? (DWORD)_wtoi(argv[2]) * 1000 : 0);
    if (window == NULL) return 1;
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    wchar_t path[MAX_PATH * 4];
    DWORD size = MAX_PATH * 4;
    if (process == NULL || !QueryFullProcessImageNameW(process, 0, path, &size)) return 1;
    CloseHandle(process);
    wprintf(L"%ls\n", path);
    return 0;
  }
  const int menu = wcscmp(argv[1], L"menu") == 0;
  if (!menu && wcscmp(argv[1], L"dialog") != 0) return 2;
  HWND window = WaitForRckeys(10000);
  if (window == NULL) return 1;
  struct Search search = {0, menu ? L"#32768" : L"#32770", NULL};
  GetWindowThreadProcessId(window, &search.process);
  // The menu closes when another window comes to the foreground; rckeys may bring its own.
  AllowSetForegroundWindow(search.process);
  if (menu) {
    PostMessageW(window, TRAY_MESSAGE, 0, WM_RBUTTONUP);
  } else {
    struct Search check = {search.process, CHECK_CLASS, NULL};
    PostMessageW(window, WM_COMMAND, COMMAND_CHECK_RECEIVER, 0);
    if (WaitForWindowOf(&check) == NULL) return 1;
    // The button does something once the check has ended (its wait for buttons is 10 s): it is
    // clicked again, each second, until the dialog is there.
    for (int tries = 0; tries < 30 && search.found == NULL; ++tries) {
      PostMessageW(check.found, WM_COMMAND, MAKEWPARAM(CHECK_SAVE_REPORT, BN_CLICKED), 0);
      for (int waits = 0; waits < 10 && search.found == NULL; ++waits) {
        Sleep(100);
        EnumWindows(Match, (LPARAM)&search);
      }
    }
    return search.found != NULL ? 0 : 1;
  }
  return WaitForWindowOf(&search) != NULL ? 0 : 1;
}
