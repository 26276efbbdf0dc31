#include "sample_delivery.h"

#include <dshow.h>

#include <cstring>
#include <new>

#include "message_wait.h"

namespace {

class ExclusiveLock {
 public:
  explicit ExclusiveLock(SRWLOCK* lock) : lock_(lock) { AcquireSRWLockExclusive(lock_); }
  ~ExclusiveLock() { ReleaseSRWLockExclusive(lock_); }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

 private:
  SRWLOCK* lock_;
};

}  // namespace

SampleDelivery::SampleDelivery() = default;

SampleDelivery::~SampleDelivery() { Stop(); }

void SampleDelivery::SetTarget(HWND window, UINT message) {
  ExclusiveLock hold(&lock_);
  window_ = window;
  message_ = message;
}

HRESULT SampleDelivery::Start() {
  if (thread_ != nullptr) return S_OK;
  {
    ExclusiveLock hold(&lock_);
    accepting_ = true;
    flushing_ = false;
    exit_ = false;
  }
  thread_ = CreateThread(nullptr, 0, &SampleDelivery::ThreadMain, this, 0, nullptr);
  if (thread_ != nullptr) return S_OK;
  const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
  ExclusiveLock hold(&lock_);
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
  {
    ExclusiveLock hold(&lock_);
    if (!accepting_) return VFW_E_WRONG_STATE;
    if (flushing_) return S_FALSE;
    try {
      queue_.push_back(std::move(copy));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  WakeConditionVariable(&changed_);
  return S_OK;
}

void SampleDelivery::BeginFlush() {
  ExclusiveLock hold(&lock_);
  flushing_ = true;
  queue_.clear();
}

void SampleDelivery::EndFlush() {
  ExclusiveLock hold(&lock_);
  flushing_ = false;
}

void SampleDelivery::Stop() {
  if (thread_ == nullptr) return;
  {
    ExclusiveLock hold(&lock_);
    accepting_ = false;
    exit_ = true;
  }
  WakeConditionVariable(&changed_);
  WaitDispatchingSentMessages(thread_);
  CloseHandle(thread_);
  thread_ = nullptr;
}

DWORD WINAPI SampleDelivery::ThreadMain(void* self) {
  static_cast<SampleDelivery*>(self)->DeliverUntilStopped();
  return 0;
}

void SampleDelivery::DeliverUntilStopped() {
  for (;;) {
    Copy copy;
    HWND window;
    UINT message;
    {
      ExclusiveLock hold(&lock_);
      while (queue_.empty() && !exit_) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
      if (queue_.empty()) return;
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
