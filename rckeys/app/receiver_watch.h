// SPDX-License-Identifier: MIT
// ReceiverWatch: while rckeys waits for a receiver, tells its window each time one may have
// appeared: a device interface arrived (the window gets WM_DEVICECHANGE), or the registry's COM
// classes changed, as a driver's setup or regsvr32 changes them (the window gets the message
// given). Either may come in bursts; the window decides when to look.
//
// Ownership: owns the device notification, the registry keys, their events and the thread
// pool's waits on them; the destructor waits for a callback that runs. The window is borrowed
// and outlives it. Thread affinity: the window's thread (the registry's notifications belong to
// the thread that asks for them, which lives as long as the window).
#ifndef QUORLIN_RCKEYS_APP_RECEIVER_WATCH_H
#define QUORLIN_RCKEYS_APP_RECEIVER_WATCH_H

#include <windows.h>

#include <vector>

#include "unique_any.h"

class ReceiverWatch {
 public:
  ReceiverWatch(HWND window, UINT registryMessage);
  ~ReceiverWatch();
  ReceiverWatch(const ReceiverWatch&) = delete;
  ReceiverWatch& operator=(const ReceiverWatch&) = delete;

  // Asks for the registry's next change again; called once the message arrived.
  void Rearm();

 private:
  struct Watched {
    HKEY key = nullptr;
    win32::unique_handle changed;  // set by the registry, waited for by the thread pool
    HANDLE wait = nullptr;
  };
  static void CALLBACK Changed(void* context, BOOLEAN timedOut);

  HWND window_;
  UINT message_;
  HDEVNOTIFY devices_ = nullptr;
  std::vector<Watched> watched_;
};

#endif
