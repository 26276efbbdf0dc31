// SPDX-License-Identifier: MIT
// A host that restarts remote control over and over from inside its own message handling: from
// its WM_REMOTE_KEY handler, and from a WH_CALLWNDPROCRET hook that runs right after the
// library's window procedure has handled a buffer; and the same while another process on the
// desktop posts the library's stop message to its window. Each restart stops, unloads, loads and
// starts the library again, on the real graph with the registered filters. Every start that
// succeeds must deliver within a bounded wait; a start that does not is counted, named, and
// followed by a start from the host's own loop, so that the row goes on and reports how many
// failed. A fault in the library's image, which Wine would swallow inside the handler or the
// hook, fails the row through the test programs' own fault watch (library_faults.h).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "key_host.h"
#include "library_window.h"
#include "message_pump.h"
#include "remote_control_dll.h"
#include "simulator_script.h"
#include "test_waits.h"
#include "unique_any.h"
#include "unique_apartment.h"
#include "watchdog.h"

namespace {

constexpr int kRestarts = 500;
// Each start's own limit; a hang names the start.
constexpr unsigned kStartWatchdogSeconds = 60;
// A row ends early after this many starts that delivered nothing, each of which took kStartMs.
constexpr size_t kMaxSilentStarts = 10;

std::string Codes(int count) {
  std::string script;
  for (int i = 0; i < count; ++i) script += CodeLine(0x00FF4000u + (static_cast<uint32_t>(i) << 8));
  return script;
}

bool Started(HRESULT result) { return result == S_OK || result == S_FALSE; }

bool IsLibraryWindow(HWND window) {
  char name[64];
  return GetClassNameA(window, name, sizeof(name)) && lstrcmpA(name, kLibraryWindowClass) == 0;
}

// The host: the library loaded from the program's folder, restarted as a whole (stop, unload,
// load, start) each time, and the count of starts and of those that delivered.
class Restarts : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(com_.result());
    ASSERT_NE(host_.Handle(), nullptr);
  }
  void TearDown() override {
    host_.OnKey(nullptr);
    if (library_) library_->Unload();
    library_.reset();
  }

  // UnInitRemoteControl, FreeLibrary, LoadLibrary, InitRemoteControl; then a mark behind
  // everything the earlier starts posted, so that a key dispatched after it is this start's.
  void Restart() {
    restarting_ = true;
    if (library_) {
      stops_.push_back(library_->UnInit());
      library_.reset();
    }
    library_.emplace();
    const HRESULT result = library_->Loaded() ? library_->Init(host_.Handle(), 0) : E_UNEXPECTED;
    starts_.push_back(result);
    host_.Mark();
    keysOfThisStart_ = 0;
    if (afterStart_) afterStart_();
    restarting_ = false;
  }

  // The current start has delivered: counted, and the next restart made here, inside the
  // host's handling, until the row has made all of them.
  void Delivered() {
    ++delivered_;
    if (static_cast<int>(starts_.size()) <= restarts_) Restart();
  }

  // A key of the current start, dispatched after its mark: the start has delivered once it has
  // given keysPerStart_ of them.
  void KeyOfThisStart() {
    if (host_.Marked() && ++keysOfThisStart_ == keysPerStart_) Delivered();
  }

  // Runs the row: the first start, then restarts_ more, made by `Delivered` from inside the
  // message handling. Waits at most kStartMs for each start to deliver; one that does not is
  // failed, and the host starts again from its own loop.
  void Run(const char* where) {
    const ULONGLONG begin = GetTickCount64();
    Restart();
    while (!HasFatalFailure()) {
      const size_t start = starts_.size() - 1;
      QuorlinWatchdogArm(("start " + std::to_string(start) + " " + where).c_str(),
                         QuorlinWatchdogSeconds(kStartWatchdogSeconds));
      if (Started(starts_.back())) {
        if (PumpUntil([&] { return delivered_ > start; }, kStartMs)) {
          if (delivered_ > static_cast<size_t>(restarts_)) break;
          continue;
        }
        silent_.push_back(start);
        ADD_FAILURE() << "start " << start << " " << where << " returned 0x" << std::hex
                      << starts_.back() << " and delivered nothing in " << std::dec << kStartMs << " ms";
      } else {
        ADD_FAILURE() << "start " << start << " " << where << ": 0x" << std::hex << starts_.back();
      }
      if (starts_.size() > static_cast<size_t>(restarts_) || silent_.size() >= kMaxSilentStarts) break;
      // A start from the host's own loop, as a user would restart the program.
      delivered_ = starts_.size();
      Restart();
    }
    const ULONGLONG took = GetTickCount64() - begin;
    std::printf("  %d restarts %s: %zu starts, %zu delivered nothing; %.0f ms a restart\n", restarts_,
                where, starts_.size(), silent_.size(), static_cast<double>(took) / static_cast<double>(starts_.size()));
    EXPECT_EQ(silent_.size(), 0u);
    EXPECT_EQ(stops_, std::vector<HRESULT>(stops_.size(), S_OK));
  }

  win32::unique_apartment com_{COINIT_APARTMENTTHREADED};
  KeyHost host_;
  SimulatorScript script_{Codes(8)};
  std::optional<RemoteControlDll> library_;
  std::vector<HRESULT> starts_;
  std::vector<HRESULT> stops_;
  std::vector<size_t> silent_;
  size_t delivered_ = 0;
  bool restarting_ = false;
  int restarts_ = kRestarts;
  int keysPerStart_ = 1;
  int keysOfThisStart_ = 0;
  // Runs after each start, in the host's handling.
  std::function<void()> afterStart_;
};

// Stop, FreeLibrary, LoadLibrary and start from the host's WM_REMOTE_KEY handler, at the first
// key of each start. A key dispatched before the start's mark was posted by an earlier start.
TEST_F(Restarts, FromTheKeyHandler) {
  host_.OnKey([this](uint8_t) { KeyOfThisStart(); });
  Run("from the key handler");
}

// Another process on the desktop posts the library's stop message to its window, with the
// parameters it can guess, right after each start: the window must go on delivering, for each
// start two keys, the second well after the posts have been taken.
TEST_F(Restarts, FromTheKeyHandlerWhileAnotherProcessPostsTheStop) {
  const UINT stop = RegisterWindowMessageA("QuorlinPCIRC.NotifyWindow.Stop");
  ASSERT_NE(stop, 0u);
  const std::vector<std::string> forged = {"--post", std::to_string(GetCurrentProcessId()), std::to_string(stop),
                                           "0", "1", "40", "0xFFFFFFFF"};
  size_t reached = 0;
  afterStart_ = [&] {
    const ChildResult child = RunChild("forge_notification.exe", forged, 20000);
    reached += child.started && !child.timedOut && child.exitCode == 0 ? 1 : 0;
  };
  restarts_ = 50;
  keysPerStart_ = 2;
  host_.OnKey([this](uint8_t) { KeyOfThisStart(); });
  Run("while another process posts the stop");
  EXPECT_EQ(reached, starts_.size()) << "starts whose window the other process posted to";
}

// The same from a WH_CALLWNDPROCRET hook of the host thread, right after the library's window
// procedure has handled a buffer at the current start's window (and posted its key).
class HookedRestarts : public Restarts {
 protected:
  static LRESULT CALLBACK AfterProcedure(int code, WPARAM wParam, LPARAM lParam) {
    const CWPRETSTRUCT* after = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && self_ != nullptr && !self_->restarting_ && after->message == self_->notifyMessage_ &&
        IsLibraryWindow(after->hwnd)) {
      self_->Delivered();
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  static HookedRestarts* self_;
  UINT notifyMessage_ = 0;
};

HookedRestarts* HookedRestarts::self_ = nullptr;

TEST_F(HookedRestarts, FromAHookAfterTheLibrarysProcedure) {
  notifyMessage_ = DumpFilterMessage(host_.Handle());
  ASSERT_NE(notifyMessage_, 0u);
  const HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROCRET, &AfterProcedure, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  self_ = this;
  Run("from a WH_CALLWNDPROCRET hook");
  self_ = nullptr;
  UnhookWindowsHookEx(hook);
  // Each buffer handled posted its key before the hook restarted.
  EXPECT_TRUE(host_.PumpUntilKeys(delivered_, kKeyMs)) << host_.Received().size() << " keys for "
                                                        << delivered_ << " buffers";
}

}  // namespace
