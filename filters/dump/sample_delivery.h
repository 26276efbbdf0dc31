// SampleDelivery: hands copies of sample buffers to a window, in order, from a thread of its own.
//
// Queue copies the bytes into a FIFO and returns at once. The delivery thread takes one copy at
// a time, SendMessage's it to the window (wParam the bytes, lParam their count) and frees it once
// the window procedure has returned, so the bytes stay readable exactly that long. Stop refuses
// new buffers, lets the thread send what is already queued, and waits for it to end.
//
// Why this cannot deadlock teardown. The graph stops its filters on the thread that releases it,
// normally the window's own thread, and stops the source after or before us:
// - Queue never blocks and never waits for the window, so the upstream streaming thread always
//   returns to its source, and a source that stops (on any thread) never waits on us.
// - The delivery thread blocks only on its own condition variable, which Stop signals, and in
//   SendMessage to the window's thread.
// - Stop waits for the thread with MsgWaitForMultipleObjectsEx and dispatches the messages sent to
//   the calling thread meanwhile (PeekMessage with PM_QS_SENDMESSAGE, PM_NOREMOVE: posted
//   messages such as the host's keys stay queued). So when Stop runs on the window's thread, the
//   SendMessage the thread may be blocked in is served by that very wait; when it runs on another
//   thread, the SendMessage ends as soon as the window's thread pumps messages. SendMessage to a
//   window that is gone returns at once.
// - No lock is held while sending or while waiting, and the queue lock is only ever held for a
//   few instructions, so the window procedure may call back into the filter (SetNotifyWindow).
// What is left to the host: a window thread that neither pumps nor returns to its message loop
// while another thread stops the graph keeps that Stop waiting, as it keeps any SendMessage.
//
// Thread-safe.
#ifndef QUORLIN_FILTERS_DUMP_SAMPLE_DELIVERY_H
#define QUORLIN_FILTERS_DUMP_SAMPLE_DELIVERY_H

#include <windows.h>

#include <deque>
#include <memory>

class SampleDelivery {
 public:
  SampleDelivery();
  // Stops first.
  ~SampleDelivery();
  SampleDelivery(const SampleDelivery&) = delete;
  SampleDelivery& operator=(const SampleDelivery&) = delete;

  // For the buffers sent from now on; no window means they are dropped.
  void SetTarget(HWND window, UINT message);
  // Starts the delivery thread; buffers are accepted until Stop.
  HRESULT Start();
  // S_OK when queued; S_FALSE while flushing; VFW_E_WRONG_STATE when not started or stopping.
  HRESULT Queue(const BYTE* bytes, LONG length);
  // Drops what is queued and refuses buffers until EndFlush.
  void BeginFlush();
  void EndFlush();
  // Sends what is queued, then ends the thread; see above. Harmless when not started.
  void Stop();

 private:
  struct Copy {
    std::unique_ptr<BYTE[]> bytes;  // never null, so wParam is a valid address even for 0 bytes
    LONG length = 0;
  };

  static DWORD WINAPI ThreadMain(void* self);
  void DeliverUntilStopped();

  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
  std::deque<Copy> queue_;
  bool accepting_ = false;
  bool flushing_ = false;
  bool exit_ = false;
  HWND window_ = nullptr;
  UINT message_ = 0;
  HANDLE thread_ = nullptr;  // only touched by Start, Stop and the destructor
};

#endif
