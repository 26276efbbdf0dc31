// SPDX-License-Identifier: MIT
#include "idle_pump.h"

void PumpIdleFor(DWORD milliseconds) {
  const ULONGLONG deadline = GetTickCount64() + milliseconds;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        return;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    const ULONGLONG now = GetTickCount64();
    // Leaving here once the deadline is reached keeps the subtraction below positive; unsigned, it
    // would otherwise wrap into a very long wait.
    if (now >= deadline) return;
    // With 30 ms left, it sleeps at most 30 ms.
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
  }
}
