// SPDX-License-Identifier: MIT
#include "message_pump.h"

PumpEnd PumpMessages(std::optional<ULONGLONG> deadline) {
  for (;;) {
    MSG message;
    // The deadline is checked after each message too, so a steady stream cannot outrun it.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return PumpEnd::kQuit;
      TranslateMessage(&message);
      DispatchMessageW(&message);
      if (deadline && GetTickCount64() >= *deadline) return PumpEnd::kDeadline;
    }
    DWORD wait = INFINITE;
    if (deadline) {
      ULONGLONG now = GetTickCount64();
      if (now >= *deadline) return PumpEnd::kDeadline;
      ULONGLONG left = *deadline - now;
      wait = left < INFINITE ? static_cast<DWORD>(left) : INFINITE - 1;
    }
    MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}
