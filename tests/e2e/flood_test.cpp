// SPDX-License-Identifier: MIT
// A receiver far faster than the host: it sends a buffer every few milliseconds while the library
// takes over 100 ms for each. The dump filter's queue stays bounded, what it drops is counted and
// accounted for, memory stays flat, and the stop is prompt; rcmon reports the drops.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "dropped_samples_export.h"
#include "fixed_interface.h"
#include "host_exit_status.h"
#include "key_host.h"
#include "test_waits.h"
#include "process_usage.h"
#include "remote_control_dll.h"
#include "sample_delivery.h"
#include "simulator_script.h"
#include "unique_apartment.h"

namespace {

constexpr unsigned kFloodBuffers = 1000;
constexpr unsigned kGapMs = 2;
// Buffers the dump filter holds at most besides the one being sent.
constexpr unsigned kQueueLength = kDeliveryQueueLength;
constexpr unsigned kCodeBytes = fixed::kBufferBytes;
constexpr DWORD kFloodDueMs = 30000;

uint8_t KeyOf(unsigned index) { return static_cast<uint8_t>(index * 7); }

// Each buffer followed by `arm`, so the receiver sends the next without waiting for its re-arm.
std::string FloodScript(unsigned count, unsigned gapMs) {
  std::string script;
  for (unsigned i = 0; i < count; ++i) {
    const uint32_t key = KeyOf(i);
    script += CodeLine(0x00FF0000u | key << 8 | (~key & 0xFFu)) + "arm\n" + WaitLine(gapMs);
  }
  return script;
}

// The drops counted by QuorlinDump.dll in this process; 0 before it is loaded.
ULONG DroppedSamples() {
  const HMODULE dump = GetModuleHandleW(L"QuorlinDump.dll");
  if (dump == nullptr) return 0;
  const auto dropped = reinterpret_cast<DumpDroppedSamplesFunction>(
      reinterpret_cast<void*>(GetProcAddress(dump, kDumpDroppedSamplesExport)));
  return dropped != nullptr ? dropped() : 0;
}

// Whether the keys are flood keys in the order sent, some left out.
bool InSentOrder(const std::vector<uint8_t>& keys, unsigned sent) {
  unsigned next = 0;
  for (uint8_t key : keys) {
    while (next < sent && KeyOf(next) != key) ++next;
    if (next == sent) return false;
    ++next;
  }
  return true;
}

class Flood : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(com_.result());
    ASSERT_TRUE(library_.Loaded()) << "QuorlinPCIRC.dll not found beside the test";
  }

  win32::unique_apartment com_{COINIT_APARTMENTTHREADED};
  KeyHost host_;
  RemoteControlDll library_;
};

TEST_F(Flood, TheQueueHoldsTheDropsAreCountedAndTheStopIsPrompt) {
  SimulatorScript script(FloodScript(kFloodBuffers, kGapMs));
  const ULONG droppedBefore = DroppedSamples();
  const HRESULT result = library_.Init(host_.Handle(), 0);
  ASSERT_TRUE(result == S_OK || result == S_FALSE) << std::hex << result;
  const auto dropped = [&] { return DroppedSamples() - droppedBefore; };

  // The queue is full once the first buffer is dropped; from then on it must not grow.
  ULONGLONG start = GetTickCount64();
  while (dropped() == 0 && GetTickCount64() - start < kStartMs) host_.PumpFor(10);
  ASSERT_GT(dropped(), 0u) << "the flood never filled the queue";
  const uint64_t heapFull = HeapBytesInUse();
  const uint64_t privateFull = ProcessPrivateBytes();
  const ULONG droppedFull = dropped();

  // Every buffer sent is then either taken, dropped, or among the few the queue holds.
  const auto accounted = [&] { return host_.Received().size() + dropped(); };
  start = GetTickCount64();
  while (accounted() + kQueueLength + 1 < kFloodBuffers && GetTickCount64() - start < kFloodDueMs) {
    host_.PumpFor(20);
  }
  ASSERT_GE(accounted() + kQueueLength + 1, kFloodBuffers) << "the flood did not end";
  const uint64_t heapEnd = HeapBytesInUse();
  const uint64_t privateEnd = ProcessPrivateBytes();
  const ULONG droppedEnd = dropped();
  const size_t keysEnd = host_.Received().size();

  host_.Mark();
  start = GetTickCount64();
  EXPECT_EQ(library_.UnInit(), S_OK);
  const ULONGLONG stopMs = GetTickCount64() - start;
  host_.PumpFor(kQuietMs);

  EXPECT_LT(stopMs, kPromptMs);
  ASSERT_TRUE(host_.Marked());
  EXPECT_EQ(host_.Received().size(), host_.KeysBeforeMark()) << "keys after UnInitRemoteControl";
  EXPECT_LE(accounted(), kFloodBuffers);
  EXPECT_TRUE(InSentOrder(host_.Keys(), kFloodBuffers));
  // A queue without bound would have kept every buffer dropped meanwhile, kCodeBytes or more each.
  const int64_t heapGrowth = static_cast<int64_t>(heapEnd) - static_cast<int64_t>(heapFull);
  const int64_t unboundedGrowth = static_cast<int64_t>(droppedEnd - droppedFull) * kCodeBytes;
  EXPECT_LT(heapGrowth, unboundedGrowth / 2) << "the heap grew with the buffers dropped";

  std::printf("  %u buffers sent, one every %u ms: %zu keys, %lu dropped, %zu in the queue or being sent at the end\n",
              kFloodBuffers, kGapMs, keysEnd, static_cast<unsigned long>(droppedEnd),
              kFloodBuffers - keysEnd - static_cast<size_t>(droppedEnd));
  std::printf("  heap in use %+lld bytes and private memory %+lld KiB (%s) from the full queue to the flood's end,"
              " over %lu buffers dropped meanwhile\n",
              static_cast<long long>(heapGrowth),
              (static_cast<long long>(privateEnd) - static_cast<long long>(privateFull)) / 1024,
              ProcessPrivateBytesSource(), static_cast<unsigned long>(droppedEnd - droppedFull));
  std::printf("  UnInitRemoteControl took %llu ms\n", stopMs);
}

TEST(RcmonFlood, ReportsTheDropsAtItsEnd) {
  const std::string path = WriteTemporaryFile(FloodScript(300, 5), ".rcsim");
  ASSERT_FALSE(path.empty());
  const ChildResult run = RunChild("rcmon.exe", {"--script", path, "--timeout", "3"}, 20000);
  DeleteFileA(path.c_str());
  ASSERT_TRUE(run.started);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kHostDone)) << run.err;
  EXPECT_TRUE(std::regex_match(run.out, std::regex("(key 0x[0-9A-F]{2}\n)+"))) << run.out;
  std::smatch drops;
  ASSERT_TRUE(std::regex_match(
      run.err, drops,
      std::regex("rcmon: the dump filter dropped ([0-9]+) sample buffers that came faster than the "
                 "library took them\r?\n")))
      << run.err;
  EXPECT_GT(std::stoul(drops[1].str()), 0ul);
}

}  // namespace
