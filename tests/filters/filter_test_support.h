// SPDX-License-Identifier: MIT
// Shared pieces of the filter tests under Wine: a window that records the dump filter's sample
// messages (and can re-arm the receiver from its window procedure, as the library does), script
// files, and reference-count checks. The pump and kQuietMs are the Windows tests' own
// (message_pump.h, test_waits.h).
//
// Thread affinity: everything here runs on the test's thread, which owns the window and pumps it.
#ifndef QUORLIN_TESTS_FILTERS_FILTER_TEST_SUPPORT_H
#define QUORLIN_TESTS_FILTERS_FILTER_TEST_SUPPORT_H

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "message_pump.h"
#include "test_waits.h"
#include "unique_any.h"

using Microsoft::WRL::ComPtr;

// Long enough for anything that is due; the watchdog ends a test that hangs well before.
constexpr DWORD kDueMs = 10000;

// One register request the window procedure made, and its result.
struct RecordedRequest {
  bool write;
  uint32_t reg;
  HRESULT result;
};

class SampleWindow {
 public:
  SampleWindow();
  ~SampleWindow();
  SampleWindow(const SampleWindow&) = delete;
  SampleWindow& operator=(const SampleWindow&) = delete;

  HWND Handle() const { return window_.get(); }
  // The message number the dump filter reports samples with.
  void Listen(UINT message) { message_ = message; }
  // Re-arm the receiver through this property set on every sample, before recording it; null
  // for no re-arm. Requests are made as the library makes them: a failed read skips its write.
  void ReArmWith(IKsPropertySet* receiver) { receiver_ = receiver; }
  // Time the window procedure takes for each sample.
  void SetHandlingDelay(DWORD milliseconds) { delayMs_ = milliseconds; }

  const std::vector<std::vector<uint8_t>>& Samples() const { return samples_; }
  const std::vector<RecordedRequest>& Requests() const { return requests_; }
  // A sample came with wParam 0.
  bool SawNullAddress() const { return sawNullAddress_; }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void OnSample(const BYTE* bytes, LPARAM length);

  win32::unique_hwnd window_;
  UINT message_ = 0;
  IKsPropertySet* receiver_ = nullptr;
  DWORD delayMs_ = 0;
  std::vector<std::vector<uint8_t>> samples_;
  std::vector<RecordedRequest> requests_;
  bool sawNullAddress_ = false;
};

// The library's re-arm: read 0xE0, write it with bit 4 clear then set, read 0x2C, write it with
// bit 2 set; a failed read skips its writes. Each request is appended to `requests` when given.
void ReArmReceiver(IKsPropertySet* receiver, std::vector<RecordedRequest>* requests = nullptr);

// Waits, dispatching nothing, until another thread's SendMessage to this thread's windows is
// pending, or `timeoutMs` pass; whether one is. With only message-only windows on the thread
// (SampleWindow is one), no other program's broadcast can be taken for the dump filter's sample.
bool AwaitSentMessage(DWORD timeoutMs);

// A script file in the temporary folder, named to the simulator through QUORLIN_RCSIM_SCRIPT for
// the object's lifetime.
class ScriptFile {
 public:
  explicit ScriptFile(const std::string& text);
  ~ScriptFile();
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The receiver as the library finds it: the first device of its category, bound to IBaseFilter.
HRESULT FindReceiver(ComPtr<IBaseFilter>* receiver);
HRESULT CreateDumpFilter(ComPtr<IBaseFilter>* dump);
// The filter's first pin of that direction.
ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction);

std::vector<uint8_t> EncodedCode(uint32_t code);

// Releases the caller's last reference and checks that it was the last one.
#define EXPECT_LAST_RELEASE(pointer) ExpectLastRelease((pointer), #pointer, __FILE__, __LINE__)

template <typename T>
void ExpectLastRelease(ComPtr<T>& pointer, const char* name, const char* file, int line) {
  ASSERT_NE(pointer.Get(), nullptr) << name << " at " << file << ":" << line;
  const ULONG refs = pointer.Detach()->Release();
  EXPECT_EQ(refs, 0u) << name << " still referenced, at " << file << ":" << line;
}

#endif
