// SPDX-License-Identifier: MIT
// Waits until the installer's window shows a page: a visible window titled TITLE (any, for "*")
// with a visible control whose text is TEXT (without its & marks), and, with --enabled, that
// control enabled.
// Exit status 0 once it does, 1 when it did not within SECONDS (10 by default).
// Usage: setup_page [--enabled] TITLE TEXT [SECONDS]
#include <windows.h>

#include <stdlib.h>
#include <wchar.h>

struct Search {
  const wchar_t* text;
  int enabled;
  int found;
};

static void WithoutMnemonics(wchar_t* text) {
  wchar_t* out = text;
  for (const wchar_t* in = text; *in != L'\0'; ++in) {
    if (*in == L'&' && in[1] != L'&') continue;
    *out++ = *in;
  }
  *out = L'\0';
}

static BOOL CALLBACK Match(HWND control, LPARAM parameter) {
  struct Search* search = (struct Search*)parameter;
  wchar_t text[512];
  if (!IsWindowVisible(control) || GetWindowTextW(control, text, 512) == 0) return TRUE;
  WithoutMnemonics(text);
  if (wcscmp(text, search->text) != 0 || (search->enabled && !IsWindowEnabled(control))) return TRUE;
  search->found = 1;
  return FALSE;
}

struct Pages {
  const wchar_t* title;
  struct Search* search;
};

static BOOL CALLBACK MatchWindow(HWND window, LPARAM parameter) {
  struct Pages* pages = (struct Pages*)parameter;
  wchar_t title[256];
  if (!IsWindowVisible(window)) return TRUE;
  if (wcscmp(pages->title, L"*") != 0 && (GetWindowTextW(window, title, 256) == 0 || wcscmp(title, pages->title) != 0)) {
    return TRUE;
  }
  EnumChildWindows(window, Match, (LPARAM)pages->search);
  return !pages->search->found;
}

int wmain(int argc, wchar_t** argv) {
  int first = 1;
  struct Search search = {NULL, 0, 0};
  if (argc > 1 && wcscmp(argv[1], L"--enabled") == 0) {
    search.enabled = 1;
    first = 2;
  }
  if (argc - first < 2) return 2;
  search.text = argv[first + 1];
  struct Pages pages = {argv[first], &search};
  const int seconds = argc - first > 2 ? _wtoi(argv[first + 2]) : 10;
  for (int tries = 0; tries <= seconds * 10; ++tries) {
    EnumWindows(MatchWindow, (LPARAM)&pages);
    if (search.found) return 0;
    Sleep(100);
  }
  return 1;
}
