// SPDX-License-Identifier: MIT
// SampleDelivery: hands copies of sample buffers to a window, in order, from a thread of its own.
// Reference-counted: the filter holds one reference and each delivery thread another, so a thread
// still sending after the filter is gone finds its state intact.
//
// Queue copies the bytes into a queue of at most kDeliveryQueueLength buffers and returns at once;
// when the queue is full the oldest buffer is dropped and counted in the process-wide
// ProcessDroppedSamples. So a window that keeps up loses nothing, and one that falls behind
// gets the newest buffers. The delivery thread takes one buffer at a time, SendMessage's it to
// the window (wParam the bytes, lParam their count) and frees it when SendMessage returns, so the
// bytes stay readable until the window procedure returns, however late that is.
//
// Stop waits for nothing: it drops what is queued (not counted as dropped), refuses new buffers
// and returns. The buffer being sent is the thread's; it reaches the window whenever the window's
// thread next takes sent messages (at once if the window is gone), and then the thread ends by
// itself (StartModuleThread), never touching the filter. Hence:
// - Queue never blocks and never waits for the window, so the upstream streaming thread always
//   returns to its source.
// - Stop returns at once on any thread: the window's own thread, a thread other than the
//   window's while that one does not pump, or code holding the loader lock.
// - No lock is held while sending, and the queue lock only for a few instructions, so the window
//   procedure may call back into the filter (SetNotifyWindow).
// A buffer that is being sent when the window is changed still goes to the window it was taken
// for, and the last buffer of a run may reach the window after the next Start.
//
// Thread-safe.
#ifndef QUORLIN_FILTERS_DUMP_SAMPLE_DELIVERY_H
#define QUORLIN_FILTERS_DUMP_SAMPLE_DELIVERY_H

#include <windows.h>

#include <deque>
#include <memory>

inline constexpr size_t kDeliveryQueueLength = 32;

class SampleDelivery {
 public:
  // One reference, the caller's; null when out of memory.
  static SampleDelivery* Create();
  SampleDelivery(const SampleDelivery&) = delete;
  SampleDelivery& operator=(const SampleDelivery&) = delete;

  void AddRef();
  void Release();

  // For the buffers taken from the queue from now on; no window means they are dropped.
  void SetTarget(HWND window, UINT message);
  // Starts a delivery thread; buffers are accepted until Stop. Harmless when started.
  HRESULT Start();
  // S_OK when queued, perhaps after dropping the oldest; S_FALSE while flushing;
  // VFW_E_WRONG_STATE when not started.
  HRESULT Queue(const BYTE* bytes, LONG length);
  // Drops what is queued and refuses buffers until EndFlush.
  void BeginFlush();
  void EndFlush();
  // See above. Harmless when not started.
  void Stop();

 private:
  struct Copy {
    std::unique_ptr<BYTE[]> bytes;  // never null, so wParam is a valid address even for 0 bytes
    LONG length = 0;
  };
  struct ThreadContext {
    SampleDelivery* delivery;  // referenced
    unsigned run;
  };

  SampleDelivery() = default;
  ~SampleDelivery() = default;

  static DWORD WINAPI ThreadMain(void* context);
  void DeliverUntilStopped(unsigned run);

  LONG refs_ = 1;
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
  // Under the lock.
  std::deque<Copy> queue_;
  bool accepting_ = false;
  bool flushing_ = false;
  unsigned run_ = 0;  // counts the stops; a thread serves the run it was started for
  HWND window_ = nullptr;
  UINT message_ = 0;
};

// Buffers that every SampleDelivery of this process dropped from a full queue so far.
ULONG ProcessDroppedSamples();

#endif
