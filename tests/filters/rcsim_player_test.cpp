// SPDX-License-Identifier: MIT
#include "rcsim_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "register_request.h"

namespace {

using std::chrono::milliseconds;

// Long enough for a buffer that is due; the watchdog ends the test if one never comes.
constexpr milliseconds kDueTimeout{20000};
// How long a buffer that must not come is given to show up anyway.
constexpr milliseconds kQuietTime{150};

// Stands at the receiving end of the script player: the player's thread delivers buffers through
// Send, while the test's thread waits for a count and then inspects copies. The mutex guards both
// lists, and the condition variable wakes the waiting test. Tests steer the player from the other
// side, through the device's run, arm and stop state.
class RecordingSink : public RcSimSink {
 public:
  // A refused buffer is recorded too, so a test can wait for it. Both lists grow under one lock,
  // so index i means the same buffer in each.
  bool Send(const std::vector<uint8_t>& bytes) override {
    std::lock_guard<std::mutex> hold(lock_);
    sent_.push_back(bytes);
    times_.push_back(std::chrono::steady_clock::now());
    changed_.notify_all();
    return accept_;
  }

  // True once at least `count` buffers have come, including those that came before the call; false
  // on timeout.
  bool WaitForCount(size_t count, milliseconds timeout) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, timeout, [&] { return sent_.size() >= count; });
  }

  size_t Count() {
    std::lock_guard<std::mutex> hold(lock_);
    return sent_.size();
  }

  // Returns a copy, because the player's thread may append as soon as the lock is released.
  std::vector<std::vector<uint8_t>> Sent() {
    std::lock_guard<std::mutex> hold(lock_);
    return sent_;
  }

  std::vector<std::chrono::steady_clock::time_point> Times() {
    std::lock_guard<std::mutex> hold(lock_);
    return times_;
  }

  // Takes no lock, so call it before Play starts the thread that reads the flag.
  void Refuse() { accept_ = false; }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::vector<uint8_t>> sent_;
  std::vector<std::chrono::steady_clock::time_point> times_;
  bool accept_ = true;
};

class RcSimPlayerTest : public testing::Test {
 protected:
  // Joins the player before the members it refers to are destroyed. Destroying a thread that is
  // still joinable would end the process.
  void TearDown() override { Stop(); }

  // Call once per test, since assigning over a running thread ends the process. The device is
  // reset and its run state set before the thread starts, so the player cannot see the old state.
  // The script is kept in a member because the thread uses it by reference.
  void Play(const std::string& text, bool running = true) {
    script_ = ParseRcSimScript(text, "test.rcsim");
    ASSERT_TRUE(script_.ok) << script_.error;
    device_.Reset();
    device_.SetRunning(running);
    thread_ = std::thread([this] { PlayRcSimScript(script_, device_, sink_); });
  }

  // May run twice, as when a test stops early and TearDown follows; the joinable check makes the
  // second call harmless. Once it returns, no more buffers can arrive.
  void Stop() {
    device_.RequestStop();
    if (thread_.joinable()) thread_.join();
  }

  RequestStatus Access(RegisterAccess kind, uint32_t reg, uint32_t value = 0) {
    // 0xE0 is addressed with selector 1 and the other register with 0. The request below holds
    // pointers into this block, which must outlive the call.
    RegisterRequest block = BuildRegisterRequest(kind, reg, reg == 0xE0 ? 1 : 0, value);
    PropertyRequest request;
    request.set = kRegisterPropertySetBytes;
    request.instance = block.InstanceData();
    request.instanceLength = kRequestViewLength;
    request.data = block.PropertyData();
    request.dataLength = kRequestViewLength;
    return kind == RegisterAccess::kRead ? device_.Get(request, nullptr) : device_.Set(request);
  }

  // Writes fixed values: 0x78 with bit 4 clear is 0x68, then 0x78 again, then 0x10 with bit 2 set,
  // 0x14. It reads nothing, so it cannot use up a scripted get fault.
  void ReArm() {
    EXPECT_EQ(Access(RegisterAccess::kWrite, 0xE0, 0x68), RequestStatus::kOk);
    EXPECT_EQ(Access(RegisterAccess::kWrite, 0xE0, 0x78), RequestStatus::kOk);
    EXPECT_EQ(Access(RegisterAccess::kWrite, 0x2C, 0x14), RequestStatus::kOk);
  }

  // The buffer count stays put for a while.
  void ExpectQuietAt(size_t count) {
    // Sleeps the whole time before counting, so an extra buffer that arrives late is still
    // noticed.
    std::this_thread::sleep_for(kQuietTime);
    EXPECT_EQ(sink_.Count(), count);
  }

  RcSimScript script_;
  ReceiverDevice device_;
  RecordingSink sink_;
  std::thread thread_;
};

TEST_F(RcSimPlayerTest, SendsTheNextBufferOnlyAfterReArm) {
  Play("raw 01\nraw 02\nraw 03");
  ASSERT_TRUE(sink_.WaitForCount(1, kDueTimeout));
  ExpectQuietAt(1);
  // Sending the first buffer used up the arming, which is why the second waits.
  EXPECT_FALSE(device_.Armed());
  ReArm();
  ASSERT_TRUE(sink_.WaitForCount(2, kDueTimeout));
  ReArm();
  ASSERT_TRUE(sink_.WaitForCount(3, kDueTimeout));
  EXPECT_EQ(sink_.Sent(), (std::vector<std::vector<uint8_t>>{{1}, {2}, {3}}));
}

TEST_F(RcSimPlayerTest, WaitsForTheGraphToRun) {
  Play("raw 01", false);
  ExpectQuietAt(0);
  device_.SetRunning(true);
  EXPECT_TRUE(sink_.WaitForCount(1, kDueTimeout));
}

TEST_F(RcSimPlayerTest, PausedStreamHoldsItsBuffers) {
  Play("raw 01\nraw 02");
  ASSERT_TRUE(sink_.WaitForCount(1, kDueTimeout));
  device_.SetRunning(false);
  // Re-arming while paused must be remembered: after this, running again is all the second buffer
  // needs.
  ReArm();
  ExpectQuietAt(1);
  device_.SetRunning(true);
  EXPECT_TRUE(sink_.WaitForCount(2, kDueTimeout));
}

TEST_F(RcSimPlayerTest, ArmDirectiveLetsTheScriptGoOn) {
  Play("raw 01\narm\nraw 02\nraw 03");
  ASSERT_TRUE(sink_.WaitForCount(2, kDueTimeout));
  // One arm directive stands in for one re-arm: it lets the second buffer out, and the third still
  // waits.
  ExpectQuietAt(2);
}

TEST_F(RcSimPlayerTest, FaultsApplyToTheRequestsAfterTheirBuffer) {
  Play("raw 01\nfail get 0xE0\nfail set 0x2C\nraw 02");
  ASSERT_TRUE(sink_.WaitForCount(1, kDueTimeout));
  // The first buffer's re-arm is not affected by faults written after it.
  EXPECT_EQ(Access(RegisterAccess::kRead, 0xE0), RequestStatus::kOk);
  ReArm();
  ASSERT_TRUE(sink_.WaitForCount(2, kDueTimeout));
  // The pending 0x2C fault is for sets, so this get succeeds. Each fault below then spends itself
  // on one matching request, and the repeat succeeds.
  EXPECT_EQ(Access(RegisterAccess::kRead, 0x2C), RequestStatus::kOk);
  EXPECT_EQ(Access(RegisterAccess::kRead, 0xE0), RequestStatus::kInjectedFault);
  EXPECT_EQ(Access(RegisterAccess::kRead, 0xE0), RequestStatus::kOk);
  EXPECT_EQ(Access(RegisterAccess::kWrite, 0x2C, 0x14), RequestStatus::kInjectedFault);
  EXPECT_EQ(Access(RegisterAccess::kWrite, 0x2C, 0x14), RequestStatus::kOk);
}

TEST_F(RcSimPlayerTest, StopEndsALongWait) {
  // An hour's wait: if stopping did not interrupt it, the join in Stop would block that long.
  Play("wait 3600000\nraw 01");
  std::this_thread::sleep_for(milliseconds(20));
  Stop();
  EXPECT_EQ(sink_.Count(), 0u);
}

TEST_F(RcSimPlayerTest, StopEndsTheWaitForReArm) {
  Play("raw 01\nraw 02");
  ASSERT_TRUE(sink_.WaitForCount(1, kDueTimeout));
  Stop();
  EXPECT_EQ(sink_.Count(), 1u);
}

TEST_F(RcSimPlayerTest, StopEndsTheWaitForRun) {
  Play("raw 01", false);
  // Stop can come before the player reaches its wait, so the stop request must also hold for a
  // wait that begins later.
  Stop();
  EXPECT_EQ(sink_.Count(), 0u);
}

TEST_F(RcSimPlayerTest, IdlesAfterTheLastEventUntilStopped) {
  Play("raw 01\narm\nwait 1");
  ASSERT_TRUE(sink_.WaitForCount(1, kDueTimeout));
  std::this_thread::sleep_for(kQuietTime);
  EXPECT_TRUE(thread_.joinable());
  Stop();
  EXPECT_EQ(sink_.Count(), 1u);
}

TEST_F(RcSimPlayerTest, RefusedBufferEndsTheStream) {
  sink_.Refuse();
  // The arm directive removes the need for a re-arm, so only the refusal can hold back the second
  // buffer.
  Play("raw 01\narm\nraw 02");
  ASSERT_TRUE(sink_.WaitForCount(1, kDueTimeout));
  ExpectQuietAt(1);
}

TEST_F(RcSimPlayerTest, WaitKeepsTheBuffersApart) {
  Play("raw 01\narm\nwait 200\nraw 02");
  ASSERT_TRUE(sink_.WaitForCount(2, kDueTimeout));
  const auto times = sink_.Times();
  // Only a lower bound is checked, because a busy machine may deliver the second buffer late.
  EXPECT_GE(times[1] - times[0], milliseconds(200));
}

}  // namespace
