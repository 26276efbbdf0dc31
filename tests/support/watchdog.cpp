// SPDX-License-Identifier: MIT
#include "watchdog.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// One detached thread, started by the first arm, sleeps until the current deadline passes, then
// prints the step and ends the process. Arming and disarming change the shared state under the
// mutex and wake the thread, which then looks at that state afresh. Arming again replaces both the
// step and its deadline.
constexpr int kHangExitCode = 124;

class Watchdog {
 public:
  static Watchdog& Instance() {
    static Watchdog* instance = new Watchdog();  // never destroyed: its thread outlives main
    return *instance;
  }

  void Arm(const char* step, unsigned seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The name is copied, so the caller's string need not outlive the call.
    step_ = step ? step : "(unnamed)";
    seconds_ = seconds;
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    armed_ = true;
    if (!thread_started_) {
      std::thread(&Watchdog::Run, this).detach();
      thread_started_ = true;
    }
    wake_.notify_all();
  }

  void Disarm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
    wake_.notify_all();
  }

 private:
  Watchdog() = default;

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!armed_) {
        wake_.wait(lock);
        continue;
      }
      auto deadline = deadline_;
      // A timeout alone proves nothing: a disarm or a new arm may have held the mutex before this
      // thread got it back, so both are checked again under the lock.
      if (wake_.wait_until(lock, deadline) == std::cv_status::timeout && armed_ &&
          deadline == deadline_) {
        std::fprintf(stderr, "\nWATCHDOG: %s did not finish within %u s\n", step_.c_str(), seconds_);
        // The exits below run no exit handlers and may drop buffered output, so it is flushed
        // first.
        std::fflush(stderr);
        std::fflush(stdout);
#ifdef _WIN32
        TerminateProcess(GetCurrentProcess(), kHangExitCode);
#endif
        std::_Exit(kHangExitCode);
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::string step_;
  unsigned seconds_ = 0;
  std::chrono::steady_clock::time_point deadline_{};
  bool armed_ = false;
  bool thread_started_ = false;
};

}  // namespace

extern "C" void QuorlinWatchdogArm(const char* step, unsigned seconds) {
  Watchdog::Instance().Arm(step, seconds);
}

extern "C" void QuorlinWatchdogDisarm(void) { Watchdog::Instance().Disarm(); }

extern "C" unsigned QuorlinWatchdogSeconds(unsigned fallback) {
  const char* text = std::getenv("QUORLIN_WATCHDOG_SECONDS");
  if (!text || !*text) return fallback;
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 10);
  // Zero, or a number with text after it such as 30s, gives the fallback.
  return (*end == '\0' && value > 0) ? static_cast<unsigned>(value) : fallback;
}
