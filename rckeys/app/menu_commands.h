// SPDX-License-Identifier: MIT
// The commands of rckeys' notification-area menu, as WM_COMMAND's low word of wParam, its
// window class, and the requests other rckeys processes post or send to it. Whoever sends its
// window these messages works it as the menu does.
#ifndef QUORLIN_RCKEYS_APP_MENU_COMMANDS_H
#define QUORLIN_RCKEYS_APP_MENU_COMMANDS_H

#include <windows.h>

enum RckeysCommand : unsigned {
  kCommandPauseResume = 101,
  kCommandLearn = 102,
  kCommandOpenKeymap = 103,
  kCommandStartWithWindows = 104,
  kCommandExit = 105,
  kCommandShowProblems = 106,
  kCommandCheckReceiver = 107,
};

// The class of rckeys' hidden top-level window, which takes WM_REMOTE_KEY and the commands.
#define RCKEYS_WINDOW_CLASS L"QuorlinRcKeysWnd"

// Requests from other rckeys processes of the session. Posted: show yourself (a second start
// came), exit (rckeys --exit). Sent, wParam the sender's process id: release the card until
// that process ends (--dry-run, --learn); the reply is nonzero once it is released.
constexpr UINT kRequestShow = WM_APP + 10;
constexpr UINT kRequestExit = WM_APP + 11;
constexpr UINT kRequestLendCard = WM_APP + 12;

#endif
