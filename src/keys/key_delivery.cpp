// SPDX-License-Identifier: MIT
#include <QuorlinPCIRC.h>

#include "notify_window.h"
#include "pulse_decoder.h"

void NotifyWindow::DeliverKey(const BYTE* samples, LONG length) {
  DeliverKeyTo(GetHostWindow(), samples, length);
}

void NotifyWindow::DeliverKeyTo(HWND host, const BYTE* samples, LONG length) {
  const uint32_t code = DecodePulseSamples(samples, length);
  if (code == kNoPulseCode) return;
  // A host window that is 0 or gone makes the post fail; the key is dropped, as for any host.
  PostMessageA(host, WM_REMOTE_KEY, 0, PulseCodeKey(code));
}
