// SPDX-License-Identifier: MIT
#include "sample_watch.h"

#include <dshow.h>
#include <wrl/client.h>

#include <QuorlinPCIRC.h>

#include <deque>

#include "filter_contracts.h"
#include "hidden_window.h"
#include "readable_memory.h"
#include "remote_control_library.h"
#include "start_failure.h"

using Microsoft::WRL::ComPtr;

namespace {

// Runs the library against a message-only host window and records the sample buffers it receives
// and the keys it posts back. A thread hook copies each buffer before the library's window
// procedure sees it, and the host window's handler later pairs each incoming key with the oldest
// buffer that decodes to it. Both work on one watch object, reached from the hook through a
// thread-local pointer. The pump drives everything on the calling thread, so no locks are used.
// The watch must be current before the library starts and stay so until the hook is removed.
constexpr char kLibraryWindowClass[] = "KestroveRCWnd";
// No receiver buffer is longer; a message that claims more is no buffer.
constexpr LPARAM kLongestBuffer = 65536;

LONGLONG Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

double Milliseconds(LONGLONG ticks) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  // Converting to double before multiplying avoids integer overflow. At 10,000,000 ticks a second,
  // 50,000 ticks give 5 ms.
  return static_cast<double>(ticks) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// The number under which the dump filter reports buffers: every instance gives it, so one made
// for the question answers for the library's.
UINT DumpNotifyMessage(HWND window) {
  ComPtr<IBaseFilter> dump;
  if (FAILED(CoCreateInstance(kDumpFilterClsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                              IID_PPV_ARGS(&dump)))) {
    return 0;
  }
  ComPtr<IDumpNotify> notify;
  if (FAILED(dump.As(&notify))) return 0;
  const HRESULT message = notify->SetNotifyWindow(window);
  // The message number arrives as a positive HRESULT. Zero stands for failure, and the hook then
  // matches no message.
  return message > 0 ? static_cast<UINT>(message) : 0;
}

class Watch : public HiddenWindowHandler {
 public:
  explicit Watch(const SampleWatchSettings& settings) : settings_(settings), start_(Now()) {}

  // A hook procedure gets no context argument, so it finds its watch here; the hook covers one
  // thread, hence thread_local.
  static thread_local Watch* current;

  UINT notifyMessage = 0;
  HWND host = nullptr;
  std::vector<WatchedBuffer> buffers;
  // Runs parallel to buffers: the same index gives the buffer's arrival in performance-counter
  // ticks.
  std::vector<LONGLONG> bufferTimes;
  std::deque<size_t> owed;  // decoded buffers whose key has not come yet, oldest first

  static LRESULT CALLBACK BeforeWindowProc(int code, WPARAM wParam, LPARAM lParam) {
    // The cast is only dereferenced once code is known to be HC_ACTION; for other codes lParam may
    // not be a CWPSTRUCT.
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && current != nullptr && current->notifyMessage != 0 &&
        message->message == current->notifyMessage && current->IsLibraryWindow(message->hwnd)) {
      current->OnBuffer(reinterpret_cast<const uint8_t*>(message->wParam), message->lParam);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  bool OnWindowMessage(HWND, UINT message, WPARAM, LPARAM lParam, LRESULT* result) override {
    if (message != WM_REMOTE_KEY) return false;
    const LONGLONG at = Now();
    const auto key = static_cast<uint8_t>(lParam & 0xFF);
    // Keys come in the order of their buffers; the oldest decoded buffer with this key is its.
    for (auto it = owed.begin(); it != owed.end(); ++it) {
      WatchedBuffer& buffer = buffers[*it];
      if (PulseCodeKeyOf(buffer) == key) {
        buffer.key = key;
        buffer.keyMilliseconds = Milliseconds(at - bufferTimes[*it]);
        // Older entries go too, since their keys can no longer come. With owed 0, 2, 3 and a key
        // matching buffer 2, only 3 remains and buffer 0 keeps no key.
        owed.erase(owed.begin(), it + 1);
        break;
      }
    }
    *result = 0;
    // A key that matches no owed buffer is still handled, but changes no record.
    return true;
  }

  // Without a buffer count this is false, and only the deadline or a stop ends the first wait.
  bool Enough() const { return settings_.buffers && buffers.size() >= *settings_.buffers; }

 private:
  // Held by reference, so the settings must outlive the watch.
  const SampleWatchSettings& settings_;
  LONGLONG start_;
  HWND libraryWindow_ = nullptr;

  static uint8_t PulseCodeKeyOf(const WatchedBuffer& buffer) {
    // The key is bits 8 to 15 of the code: 0x12345678 gives 0x56. The code must be present, which
    // holds for the indexes in owed.
    return static_cast<uint8_t>((*buffer.view.code >> 8) & 0xFF);
  }

  bool IsLibraryWindow(HWND window) {
    // Once the class name has matched, the handle is remembered and later messages skip the name
    // lookup.
    if (window == libraryWindow_ && window != nullptr) return true;
    char name[32] = {};
    if (GetClassNameA(window, name, sizeof(name)) == 0 || lstrcmpA(name, kLibraryWindowClass) != 0) return false;
    libraryWindow_ = window;
    return true;
  }

  void OnBuffer(const uint8_t* bytes, LPARAM length) {
    // Buffers beyond the requested count are ignored, also while late keys are awaited.
    if (Enough()) return;
    // Anyone may send the registered message; only bytes of this process that can be read are
    // taken, as the library takes them.
    if (length < 0 || length > kLongestBuffer || (length > 0 && !IsReadableMemory(bytes, static_cast<size_t>(length)))) {
      return;
    }
    const LONGLONG at = Now();
    WatchedBuffer buffer;
    // The bytes are copied because the pointer belongs to the sender and is only used during this
    // message. A zero length is recorded as an empty buffer.
    if (bytes != nullptr && length > 0) buffer.bytes.assign(bytes, bytes + length);
    buffer.view = ViewBuffer(buffer.bytes);
    buffer.secondsIn = Milliseconds(at - start_) / 1000.0;
    buffers.push_back(std::move(buffer));
    bufferTimes.push_back(at);
    if (buffers.back().view.code) owed.push_back(buffers.size() - 1);
    // Runs inside the hook, before the library handles the buffer, so a slow callback delays
    // decoding. The reference may dangle after the call, as a later buffer can reallocate the
    // vector.
    if (settings_.onBuffer != nullptr) settings_.onBuffer(buffers.back(), settings_.context);
  }
};

thread_local Watch* Watch::current = nullptr;

// Pumps until WM_QUIT or the stop event (true), the deadline, or done() says so.
template <typename Done>
bool PumpUntil(HANDLE stop, ULONGLONG deadline, Done done) {
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));  // for the caller's own loop
        return true;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    const ULONGLONG now = GetTickCount64();
    // Tested after the queue is drained, so results of the last messages count. Leaving at the
    // deadline also keeps the subtraction below from wrapping.
    if (done() || now >= deadline) return false;
    // With the event, WAIT_OBJECT_0 is the event and WAIT_OBJECT_0 + 1 a message.
    const DWORD woke = MsgWaitForMultipleObjectsEx(stop != nullptr ? 1 : 0, &stop, static_cast<DWORD>(deadline - now),
                                                   QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    // Without an event, WAIT_OBJECT_0 means a message arrived, so the loop goes on.
    if (stop != nullptr && woke == WAIT_OBJECT_0) return true;
  }
}

}  // namespace

SampleWatchResult WatchSamples(const SampleWatchSettings& settings) {
  SampleWatchResult result;
  Watch watch(settings);
  HiddenWindow host({L"QuorlinCheckHostWnd", L"receiver check", 0, 0, HWND_MESSAGE}, watch);
  if (host.Handle() == nullptr) {
    result.failure = "cannot create the host window: " + SystemErrorText(GetLastError());
    return result;
  }
  watch.host = host.Handle();
  watch.notifyMessage = DumpNotifyMessage(host.Handle());

  // Declared after the host window and the watch, so it is destroyed first and the library is
  // unloaded while both still exist.
  RemoteControlLibrary library;
  if (!library.Load(settings.library, &result.failure)) return result;
  // Set before the hook and Init, so that buffers sent while the library is still starting are
  // seen.
  Watch::current = &watch;
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &Watch::BeforeWindowProc, nullptr, GetCurrentThreadId());
  const HRESULT started = library.Init(host.Handle());
  if (FAILED(started)) {
    result.failure = "InitRemoteControl failed: " + DescribeStartFailure(started);
  } else {
    result.started = true;
    // The ull suffix makes the product 64-bit; in 32 bits it would wrap above 4,294,967 seconds.
    const ULONGLONG deadline = GetTickCount64() + settings.seconds * 1000ull;
    result.stopped = PumpUntil(settings.stop, deadline, [&] { return watch.Enough(); });
    if (!result.stopped) {
      // The grace period starts now, not at the old deadline, and ends early once no key is owed.
      // A stop skips it.
      result.stopped = PumpUntil(settings.stop, GetTickCount64() + kKeyGraceMs, [&] { return watch.owed.empty(); });
    }
  }
  // Also reached after a failed Init. The hook stays until the library has stopped, and the watch
  // stays current until the hook is gone.
  library.UnInit();
  if (hook != nullptr) UnhookWindowsHookEx(hook);
  Watch::current = nullptr;
  result.buffers = std::move(watch.buffers);
  return result;
}
