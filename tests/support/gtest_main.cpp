// SPDX-License-Identifier: MIT
// GoogleTest entry point with the hang watchdog armed for every test.
#include <gtest/gtest.h>

#include <string>

#include "watchdog.h"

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

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // GoogleTest takes ownership of an appended listener and deletes it itself, so this new has no
  // matching delete.
  testing::UnitTest::GetInstance()->listeners().Append(
      new WatchdogListener(QuorlinWatchdogSeconds(kDefaultTestSeconds)));
  return RUN_ALL_TESTS();
}
