// SPDX-License-Identifier: MIT
// Every fuzz target links this. A bounded run (-max_total_time=N) arms the hang watchdog for
// N seconds plus a margin, so a stuck run ends with its name printed instead of stalling CI.
// Unbounded runs, as a developer starts them by hand, are left alone; libFuzzer's own -timeout
// still catches a single slow input.
#include <cstdlib>
#include <cstring>

#include "watchdog.h"

namespace {

constexpr unsigned kMarginSeconds = 60;
constexpr char kTotalTimeFlag[] = "-max_total_time=";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    const char* arg = (*argv)[i];
    if (std::strncmp(arg, kTotalTimeFlag, sizeof kTotalTimeFlag - 1) != 0) continue;
    const long seconds = std::strtol(arg + sizeof kTotalTimeFlag - 1, nullptr, 10);
    if (seconds > 0) QuorlinWatchdogArm((*argv)[0], static_cast<unsigned>(seconds) + kMarginSeconds);
  }
  return 0;
}
