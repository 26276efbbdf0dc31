// SPDX-License-Identifier: MIT
// GoogleTest entry point with the hang watchdog armed for every test. On Windows every test also
// fails when QuorlinPCIRC.dll faulted while it ran, whichever thread faulted and whatever caught
// the fault; a fault outside any test fails the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "watchdog.h"

#ifdef _WIN32
#include "windows/library_faults.h"
#endif

namespace {

// Registers a listener that arms the watchdog when a test starts and disarms it when the test
// ends, so the time limit covers one test, not the whole run.
constexpr unsigned kDefaultTestSeconds = 30;

class WatchdogListener : public testing::EmptyTestEventListener {
 public:
  explicit WatchdogListener(unsigned seconds) : seconds_(seconds) {}

  void OnTestStart(const testing::TestInfo& test) override {
    name_ = std::string(test.test_suite_name()) + "." + test.name();
    QuorlinWatchdogArm(name_.c_str(), seconds_);
  }
  void OnTestEnd(const testing::TestInfo&) override { QuorlinWatchdogDisarm(); }

 private:
  unsigned seconds_;
  std::string name_;
};

#ifdef _WIN32
// Placed before the result printer, so that a test in which the library faulted is printed and
// counted as failed.
class LibraryFaultListener : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override { atStart_ = QuorlinLibraryFaultsCount(); }
  void OnTestEnd(const testing::TestInfo&) override {
    const long faults = QuorlinLibraryFaultsCount() - atStart_;
    if (faults != 0) {
      ADD_FAILURE() << faults << " fault(s) in QuorlinPCIRC.dll during this test, the latest "
                    << QuorlinLibraryFaultsLatest();
    }
    seen_ = QuorlinLibraryFaultsCount();
  }

  // Faults since the last test ended: in a suite's set-up or tear-down, or after the tests.
  long Unseen() const { return QuorlinLibraryFaultsCount() - seen_; }

 private:
  long atStart_ = 0;
  long seen_ = 0;
};
#endif

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
  listeners.Append(new WatchdogListener(QuorlinWatchdogSeconds(kDefaultTestSeconds)));
#ifdef _WIN32
  if (!QuorlinLibraryFaultsWatch(kQuorlinLibraryFaultCount)) {
    std::fprintf(stderr, "library faults: the loader's notifications are missing; faults in an "
                         "unloaded library go unseen\n");
  }
  testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
  auto* faults = new LibraryFaultListener();
  listeners.Append(faults);
  if (printer) listeners.Append(printer);
  const int status = RUN_ALL_TESTS();
  if (faults->Unseen() != 0) {
    std::fprintf(stderr, "%ld fault(s) in QuorlinPCIRC.dll outside the tests, the latest %s\n",
                 faults->Unseen(), QuorlinLibraryFaultsLatest());
    return 1;
  }
  return status;
#else
  return RUN_ALL_TESTS();
#endif
}
