// SPDX-License-Identifier: MIT
#include "sample_delivery.h"

#include <dshow.h>

#include <cstring>
#include <new>
#include <utility>

#include "module_thread.h"
#include "unique_any.h"

namespace {

// Passes byte buffers from a producer to a window through a queue guarded by lock_, with changed_
// waking the delivery thread. Queue copies the bytes before it locks, and DeliverUntilStopped
// takes the front entry under the lock but sends it after release. Start hands its thread the
// current run_ and Stop raises it, which is how a thread learns that its run is over.
LONG g_droppedInProcess = 0;

}  // namespace

SampleDelivery* SampleDelivery::Create() { return new (std::nothrow) SampleDelivery(); }

void SampleDelivery::AddRef() { InterlockedIncrement(&refs_); }

void SampleDelivery::Release() {
  if (InterlockedDecrement(&refs_) == 0) delete this;
}

void SampleDelivery::SetTarget(HWND window, UINT message) {
  const auto hold = win32::LockExclusive(&lock_);
  window_ = window;
  message_ = message;
}

HRESULT SampleDelivery::Start() {
  ThreadContext* context = new (std::nothrow) ThreadContext{this, 0};
  if (context == nullptr) return E_OUTOFMEMORY;
  {
    const auto hold = win32::LockExclusive(&lock_);
    if (accepting_) {
      delete context;
      return S_OK;
    }
    accepting_ = true;
    flushing_ = false;
    context->run = run_;
  }
  // The thread's reference is taken before the thread can run, since ThreadMain releases it. If no
  // thread starts, the reference and the context are given back here instead.
  AddRef();
  const HRESULT hr = StartModuleThread(&SampleDelivery::ThreadMain, context);
  if (SUCCEEDED(hr)) return S_OK;
  delete context;
  Release();
  const auto hold = win32::LockExclusive(&lock_);
  accepting_ = false;
  return hr;
}

HRESULT SampleDelivery::Queue(const BYTE* bytes, LONG length) {
  if (length < 0 || (length > 0 && bytes == nullptr)) return E_POINTER;
  Copy copy;
  copy.bytes.reset(new (std::nothrow) BYTE[static_cast<size_t>(length > 0 ? length : 1)]);
  if (copy.bytes == nullptr) return E_OUTOFMEMORY;
  if (length > 0) std::memcpy(copy.bytes.get(), bytes, static_cast<size_t>(length));
  copy.length = length;
  Copy oldest;  // freed after the lock is left
  {
    const auto hold = win32::LockExclusive(&lock_);
    if (!accepting_) return VFW_E_WRONG_STATE;
    if (flushing_) return S_FALSE;
    if (queue_.size() >= kDeliveryQueueLength) {
      oldest = std::move(queue_.front());
      queue_.pop_front();
      InterlockedIncrement(&g_droppedInProcess);
    }
    try {
      queue_.push_back(std::move(copy));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  // A thread of a stopped run may still be waiting beside the current one; waking just one waiter
  // could pick that thread and leave the new buffer unsent.
  WakeAllConditionVariable(&changed_);
  return S_OK;
}

void SampleDelivery::BeginFlush() {
  // Declared before the lock guard, so destroyed after it: the buffers are freed once lock_ is
  // released.
  std::deque<Copy> dropped;
  const auto hold = win32::LockExclusive(&lock_);
  flushing_ = true;
  dropped.swap(queue_);
}

void SampleDelivery::EndFlush() {
  const auto hold = win32::LockExclusive(&lock_);
  flushing_ = false;
}

void SampleDelivery::Stop() {
  std::deque<Copy> dropped;  // freed after the lock is left
  {
    const auto hold = win32::LockExclusive(&lock_);
    if (!accepting_) return;
    accepting_ = false;
    ++run_;
    dropped.swap(queue_);
  }
  WakeAllConditionVariable(&changed_);
}

// Exchanging 0 for 0 never changes the counter, which makes this an atomic read.
ULONG ProcessDroppedSamples() { return static_cast<ULONG>(InterlockedCompareExchange(&g_droppedInProcess, 0, 0)); }

DWORD WINAPI SampleDelivery::ThreadMain(void* parameter) {
  const ThreadContext context = *static_cast<ThreadContext*>(parameter);
  delete static_cast<ThreadContext*>(parameter);
  context.delivery->DeliverUntilStopped(context.run);
  context.delivery->Release();
  return 0;
}

void SampleDelivery::DeliverUntilStopped(unsigned run) {
  for (;;) {
    Copy copy;
    HWND window;
    UINT message;
    {
      const auto hold = win32::LockExclusive(&lock_);
      while (queue_.empty() && run_ == run) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
      // Checked before the queue is touched: after a Stop and a new Start, the queued buffers
      // belong to the newer run's thread.
      if (run_ != run) return;
      copy = std::move(queue_.front());
      queue_.pop_front();
      window = window_;
      message = message_;
    }
    if (window != nullptr) {
      SendMessageW(window, message, reinterpret_cast<WPARAM>(copy.bytes.get()), static_cast<LPARAM>(copy.length));
    }
  }
}
