// The commands of rckeys' notification-area menu, as WM_COMMAND's low word of wParam, and its
// window class. Whoever sends its window these messages works it as the menu does.
#ifndef QUORLIN_RCKEYS_APP_MENU_COMMANDS_H
#define QUORLIN_RCKEYS_APP_MENU_COMMANDS_H

enum RckeysCommand : unsigned {
  kCommandPauseResume = 101,
  kCommandLearn = 102,
  kCommandOpenKeymap = 103,
  kCommandStartWithWindows = 104,
  kCommandExit = 105,
};

// The class of rckeys' hidden top-level window, which takes WM_REMOTE_KEY and the commands.
#define RCKEYS_WINDOW_CLASS L"QuorlinRcKeysWnd"

#endif
