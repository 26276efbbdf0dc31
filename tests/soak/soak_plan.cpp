// SPDX-License-Identifier: MIT
#include "soak_plan.h"

#include <algorithm>
#include <random>

#include "fixed_interface.h"
#include "pulse_samples.h"
#include "simulator_script.h"

namespace {

// Out of 1000 events.
constexpr unsigned kBadPerMille = 50;
constexpr unsigned kFaultPerMille = 15;
constexpr unsigned kWaitPerMille = 30;
constexpr unsigned kMaxWaitMs = 120;
constexpr uint32_t kNoCode = fixed::kNoCode;
constexpr unsigned kBufferBytes = fixed::kBufferBytes;
constexpr unsigned kMaxBufferBytes = 1024;
// The faults of one re-arm, per register, that the re-arm uses up: a fault the re-arm does not
// reach stays pending and would fail the next buffer's re-arm, which the script does not re-arm.
// The re-arm reads each register once and writes 0xE0 twice and 0x2C once, and writes no register
// whose read failed.
const char* const kControlFaults[] = {"", "fail get 0xE0\n", "fail set 0xE0\n",
                                      "fail set 0xE0\nfail set 0xE0\n"};
const char* const kStatusFaults[] = {"", "fail get 0x2C\n", "fail set 0x2C\n"};

class PlanWriter {
 public:
  PlanWriter(SoakPlan& plan, uint32_t seed) : plan_(plan), random_(seed) {}

  unsigned Below(unsigned bound) { return static_cast<unsigned>(random_() % bound); }

  void ValidCode() {
    uint32_t code = static_cast<uint32_t>(random_());
    if (code == kNoCode) code ^= 1;
    plan_.script += CodeLine(code);
    plan_.keys.push_back(static_cast<uint8_t>(code >> 8));
    ++plan_.buffers;
  }

  void BadBuffer() {
    switch (Below(5)) {
      case 0: {
        static const unsigned kLengths[] = {0, 1, 39, 41, 80, kMaxBufferBytes};
        unsigned length = Below(2) == 0 ? kLengths[Below(6)] : Below(kMaxBufferBytes + 1);
        if (length == kBufferBytes) length = kBufferBytes + 1;
        plan_.script += "length " + std::to_string(length) + "\n";
        plan_.script += CodeLine(static_cast<uint32_t>(random_()));
        break;
      }
      case 1: {
        SampleBuilder builder;
        builder.Zeros(3).Pulses(31, 2 + 4 * Below(2));
        plan_.script += RawLine(builder.Bytes());
        break;
      }
      case 2:
        plan_.script += RawLine(std::vector<uint8_t>(kBufferBytes, 0xFF));
        break;
      case 3:
        plan_.script += RawLine(std::vector<uint8_t>(kBufferBytes, 0x00));
        break;
      default:
        plan_.script += CodeLine(kNoCode);
        break;
    }
    ++plan_.badBuffers;
    ++plan_.buffers;
  }

  void FaultedBuffer() {
    // Any pair but no fault at all.
    const unsigned pair = 1 + Below(4 * 3 - 1);
    const std::string faults = std::string(kControlFaults[pair % 4]) + kStatusFaults[pair / 4];
    plan_.script += faults;
    plan_.faults += static_cast<unsigned>(std::count(faults.begin(), faults.end(), '\n'));
    ++plan_.faultedBuffers;
    if (Below(4) == 0) {
      BadBuffer();
    } else {
      ValidCode();
    }
    plan_.script += WaitLine(kSoakReArmWaitMs) + "arm\n";
  }

  void Wait() {
    plan_.script += WaitLine(1 + Below(kMaxWaitMs));
    ++plan_.waits;
  }

 private:
  SoakPlan& plan_;
  std::mt19937 random_;  // the same sequence on every platform
};

}  // namespace

SoakPlan MakeSoakPlan(unsigned keys, uint32_t seed) {
  SoakPlan plan;
  plan.script = "# soak: " + std::to_string(keys) + " keys, seed " + std::to_string(seed) + "\n";
  PlanWriter writer(plan, seed);
  while (plan.keys.size() < keys) {
    const unsigned event = writer.Below(1000);
    if (event < kBadPerMille) {
      writer.BadBuffer();
    } else if (event < kBadPerMille + kFaultPerMille) {
      writer.FaultedBuffer();
    } else if (event < kBadPerMille + kFaultPerMille + kWaitPerMille) {
      writer.Wait();
    } else {
      writer.ValidCode();
    }
  }
  return plan;
}
