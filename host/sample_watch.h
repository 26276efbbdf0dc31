// SPDX-License-Identifier: MIT
// The library as a host runs it, watched: every sample buffer that the dump filter hands to the
// library's window, and every WM_REMOTE_KEY that reaches the host window, with its time from
// the buffer. A thread hook (WH_CALLWNDPROC) sees each buffer before the library's window
// procedure takes it, so nothing of the library is changed or bypassed. The buffer is recognised
// by its message number, which the dump filter gives every window, and by the library's window
// class "KestroveRCWnd".
//
// Thread affinity: the calling thread, with COM initialised; it becomes the host thread, its
// messages pumped here. One watch at a time on a thread.
#ifndef QUORLIN_HOST_SAMPLE_WATCH_H
#define QUORLIN_HOST_SAMPLE_WATCH_H

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "buffer_view.h"

struct WatchedBuffer {
  std::vector<uint8_t> bytes;
  BufferView view;
  double secondsIn = 0;              // from the start of the watch
  std::optional<uint8_t> key;        // the WM_REMOTE_KEY that followed, when one did
  double keyMilliseconds = 0;        // from the buffer to the key at the host window
};

struct SampleWatchSettings {
  std::wstring library;         // QuorlinPCIRC.dll's full path
  uint32_t seconds = 10;        // how long buffers are awaited
  std::optional<uint32_t> buffers;  // or until this many came
  HANDLE stop = nullptr;            // or until this event is set, when given
  // Each buffer as it comes, on the calling thread; its key is not known yet.
  void (*onBuffer)(const WatchedBuffer& buffer, void* context) = nullptr;
  void* context = nullptr;
};

struct SampleWatchResult {
  bool started = false;
  std::string failure;  // when !started: what failed (UTF-8)
  std::vector<WatchedBuffer> buffers;
  bool stopped = false;  // WM_QUIT ended it early
};

// Once the time is up or enough buffers came, keys still owed to decoded buffers are awaited
// for kKeyGraceMs more.
constexpr uint32_t kKeyGraceMs = 3000;

SampleWatchResult WatchSamples(const SampleWatchSettings& settings);

#endif
