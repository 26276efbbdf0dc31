// SPDX-License-Identifier: MIT
// The soak's script: a deterministic pseudo-random mix, from a seed, of valid codes, buffers the
// library must ignore (wrong lengths, 31 pulses, all ones, all zeros, the code that means none),
// register faults on the re-arm, and pauses. A faulted buffer gets faults that its own re-arm uses
// up, one or two of its registers' requests; each leaves the receiver disarmed, so the script
// re-arms it itself once the library's re-arm is long over.
#ifndef QUORLIN_TESTS_SOAK_PLAN_H
#define QUORLIN_TESTS_SOAK_PLAN_H

#include <cstdint>
#include <string>
#include <vector>

struct SoakPlan {
  std::string script;
  std::vector<uint8_t> keys;  // of the valid codes, in order
  unsigned buffers = 0;       // all buffers, valid or not
  unsigned badBuffers = 0;
  unsigned faultedBuffers = 0;
  unsigned faults = 0;        // fail directives
  unsigned waits = 0;         // pauses between buffers, re-arm waits not counted
};

// A plan with exactly `keys` valid codes; the same seed gives the same plan.
SoakPlan MakeSoakPlan(unsigned keys, uint32_t seed);

// What the script's re-arm after a fault waits for: the library's re-arm of the faulted buffer
// is over by then, however the host thread was held up.
constexpr unsigned kSoakReArmWaitMs = 300;

#endif
