// SPDX-License-Identifier: MIT
// Soak: pushes a long generated script (soak_plan.h) through the whole path, the library started
// once, and checks that every valid key arrives once and in order and that the process's kernel
// handles, USER objects, windows and memory do not grow while keys flow.
//
//   soak [--keys=N] [--seed=N] [--checkpoints=N] [--keep-script=FILE]
//
// Run in the e2e prefix with the filters registered. Exit status 0 when every check held, 1 when
// one failed, 2 for a bad argument, 124 from the watchdog when the host hangs.
//
// Growth is the change from the first checkpoint, when Wine's DirectShow, the filters and the
// process's heaps have settled, to the last, after all keys; SoakLimits says what is allowed.
// Memory is counted twice: as private memory (page by page) and as the bytes the heaps hand out
// (byte by byte). Under Wine, where GetGuiResources counts nothing, the window count stands in for
// USER objects.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "key_host.h"
#include "process_resources.h"
#include "process_usage.h"
#include "remote_control_dll.h"
#include "simulator_script.h"
#include "soak_plan.h"
#include "unique_apartment.h"
#include "watchdog.h"
#include "test_waits.h"

namespace {

// No key for this long while keys are due is a stall; the longest gap the plan makes is a
// fault's re-arm wait after a bad buffer.
constexpr DWORD kStallMs = 10000;
// Time for the keys still in flight after the last one is checked.
constexpr DWORD kAfterLastKeyMs = 1000;
// A host thread held up for this long, in the library or anywhere else, is a hang.
constexpr unsigned kHangSeconds = 30;

// Allowed growth from the first checkpoint to the last. None for USER objects and windows: the
// library starts once, so whatever the platform's objects keep is held from the first checkpoint
// on. Kernel handles get a fixed two: under a loaded machine Wine 8 was once seen to open one
// more handle of its own after the first checkpoint, while a leak of one per key, or per
// hundred keys, is far above two even over 300 keys. For
// memory, a fixed allowance for what is in flight when a sample is taken (the dump filter's queue
// moves through 512-byte blocks; runs showed up to 1 KiB of heap and no private page of growth)
// and a per-key one well below any block a per-key leak would lose.
struct SoakLimits {
  explicit SoakLimits(unsigned keys)
      : heapBytes(8 * 1024 + 2 * static_cast<int64_t>(keys)),
        privateBytes(256 * 1024 + 8 * static_cast<int64_t>(keys)) {}

  long handles = 2;
  long userObjects = 0;
  long windows = 0;
  int64_t heapBytes;
  int64_t privateBytes;
};

struct Options {
  unsigned keys = 10000;
  uint32_t seed = 1;
  unsigned checkpoints = 20;
  std::string keepScript;
};

// A decimal from `least` to `most`; 0 only where `least` is 0.
bool ParseNumber(const std::string& text, uint32_t least, uint32_t most, uint32_t* value) {
  const std::optional<uint32_t> parsed =
      least == 0 && text == "0" ? std::optional<uint32_t>(0) : ParsePositiveDecimal(text);
  if (!parsed || *parsed < least || *parsed > most) return false;
  *value = *parsed;
  return true;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const char* value = equals == std::string::npos ? nullptr : argv[i] + equals + 1;
    uint32_t number = 0;
    bool ok = value != nullptr;
    if (ok && name == "--keys") {
      ok = ParseNumber(value, 1, 1000000, &number);
      options->keys = number;
    } else if (ok && name == "--seed") {
      ok = ParseNumber(value, 0, 0xFFFFFFFFu, &options->seed);
    } else if (ok && name == "--checkpoints") {
      ok = ParseNumber(value, 2, 1000, &number);
      options->checkpoints = number;
    } else if (ok && name == "--keep-script") {
      options->keepScript = value;
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr,
                   "soak: bad argument %s\n"
                   "usage: soak [--keys=N] [--seed=N] [--checkpoints=N>=2] [--keep-script=FILE]\n",
                   argv[i]);
      return false;
    }
  }
  return true;
}

// Reports a failure on stderr; false, for the caller to return.
bool Failed(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::fputs("soak: ", stderr);
  std::vfprintf(stderr, format, arguments);
  std::fputc('\n', stderr);
  va_end(arguments);
  return false;
}

struct Sample {
  size_t keys = 0;
  ProcessResources resources;
  uint64_t privateBytes = 0;
  uint64_t heapBytes = 0;
};

Sample TakeSample(size_t keys) {
  Sample sample;
  sample.keys = keys;
  sample.resources = MeasureProcessResources();
  sample.privateBytes = ProcessPrivateBytes();
  sample.heapBytes = HeapBytesInUse();
  return sample;
}

void PrintSample(const Sample& sample, size_t total) {
  std::printf("  %6zu/%zu keys: %s, private %.1f KiB, heap %.1f KiB\n", sample.keys, total,
              sample.resources.ToString().c_str(), static_cast<double>(sample.privateBytes) / 1024,
              static_cast<double>(sample.heapBytes) / 1024);
  std::fflush(stdout);
}

// Takes the keys received so far, checks them against the plan, and forgets them, so the host's
// own record does not grow. False at the first key out of place.
bool CheckReceived(KeyHost& host, const std::vector<uint8_t>& expected, size_t* checked) {
  for (const ReceivedKey& received : host.Received()) {
    if (*checked >= expected.size()) return Failed("key 0x%02X arrived after the last one", received.key);
    if (received.key != expected[*checked] || received.wParam != 0 ||
        received.lParam != static_cast<LPARAM>(received.key)) {
      return Failed("key %zu is 0x%02X (wParam %llu, lParam %lld), the plan has 0x%02X", *checked,
                    received.key, static_cast<unsigned long long>(received.wParam),
                    static_cast<long long>(received.lParam), expected[*checked]);
    }
    ++*checked;
  }
  host.Clear();
  return true;
}

// Pumps until `target` keys in all have been checked; false on a wrong key or a stall.
bool PumpUntilChecked(KeyHost& host, const std::vector<uint8_t>& expected, size_t target,
                      DWORD firstWaitMs, size_t* checked) {
  DWORD wait = firstWaitMs;
  while (*checked < target) {
    QuorlinWatchdogArm("soak: waiting for a key", QuorlinWatchdogSeconds(kHangSeconds) + wait / 1000);
    const size_t before = *checked;
    host.PumpUntilKeys(1, wait);
    if (!CheckReceived(host, expected, checked)) return false;
    if (*checked == before) {
      return Failed("no key for %lu ms after key %zu of %zu", static_cast<unsigned long>(wait),
                    *checked, expected.size());
    }
    wait = kStallMs;
  }
  return true;
}

template <typename Number>
bool CheckGrowth(const char* what, Number before, Number after, Number allowed) {
  const Number growth = after - before;
  const bool ok = growth <= allowed;
  std::printf("  %-14s %s by %lld (allowed %lld)\n", what, ok ? "grew" : "GREW",
              static_cast<long long>(growth), static_cast<long long>(allowed));
  return ok;
}

bool CheckNoGrowth(const Sample& first, const Sample& last, const SoakLimits& limits) {
  bool ok = CheckGrowth<long>("handles", static_cast<long>(first.resources.handles),
                              static_cast<long>(last.resources.handles), limits.handles);
  ok &= CheckGrowth<long>("USER objects", static_cast<long>(first.resources.userObjects),
                          static_cast<long>(last.resources.userObjects), limits.userObjects);
  ok &= CheckGrowth<long>("windows", static_cast<long>(first.resources.windows),
                          static_cast<long>(last.resources.windows), limits.windows);
  ok &= CheckGrowth<int64_t>("heap bytes", static_cast<int64_t>(first.heapBytes),
                             static_cast<int64_t>(last.heapBytes), limits.heapBytes);
  ok &= CheckGrowth<int64_t>("private bytes", static_cast<int64_t>(first.privateBytes),
                             static_cast<int64_t>(last.privateBytes), limits.privateBytes);
  return ok;
}

bool Soak(const Options& options) {
  const SoakPlan plan = MakeSoakPlan(options.keys, options.seed);
  std::printf("soak: %u keys, seed %lu: %u buffers, %u of them bad, %u faulted by %u faults, %u pauses\n",
              options.keys, static_cast<unsigned long>(options.seed), plan.buffers, plan.badBuffers,
              plan.faultedBuffers, plan.faults, plan.waits);
  if (!options.keepScript.empty()) {
    FILE* copy = std::fopen(options.keepScript.c_str(), "wb");
    if (copy == nullptr) return Failed("cannot write %s", options.keepScript.c_str());
    std::fwrite(plan.script.data(), 1, plan.script.size(), copy);
    std::fclose(copy);
  }

  const win32::unique_apartment com(COINIT_APARTMENTTHREADED);
  if (FAILED(com.result())) return Failed("CoInitializeEx failed");
  KeyHost host;
  RemoteControlDll library;
  if (host.Handle() == nullptr || !library.Loaded()) {
    return Failed("no host window, or QuorlinPCIRC.dll not beside soak");
  }
  SimulatorScript script(plan.script);
  const ULONGLONG start = GetTickCount64();
  QuorlinWatchdogArm("soak: InitRemoteControl", kHangSeconds);
  const HRESULT result = library.Init(host.Handle(), 0);
  if (result != S_OK && result != S_FALSE) {
    return Failed("InitRemoteControl failed: 0x%08lX", static_cast<unsigned long>(result));
  }

  std::vector<Sample> samples;
  size_t checked = 0;
  bool ok = true;
  for (unsigned checkpoint = 1; ok && checkpoint <= options.checkpoints; ++checkpoint) {
    const size_t target = (static_cast<size_t>(options.keys) * checkpoint + options.checkpoints - 1) /
                          options.checkpoints;
    ok = PumpUntilChecked(host, plan.keys, target, checkpoint == 1 ? kStartMs + kStallMs : kStallMs, &checked);
    if (!ok) break;
    QuorlinWatchdogArm("soak: a sample", kHangSeconds);
    samples.push_back(TakeSample(checked));
    PrintSample(samples.back(), plan.keys.size());
  }
  QuorlinWatchdogArm("soak: after the last key", kHangSeconds + kAfterLastKeyMs / 1000);
  if (ok) {
    host.PumpFor(kAfterLastKeyMs);
    ok = CheckReceived(host, plan.keys, &checked);
    samples.push_back(TakeSample(checked));
    PrintSample(samples.back(), plan.keys.size());
  }
  const ULONGLONG took = GetTickCount64() - start;
  QuorlinWatchdogArm("soak: UnInitRemoteControl", kHangSeconds);
  const HRESULT stopped = library.UnInit();
  if (stopped != S_OK) {
    ok = Failed("UnInitRemoteControl failed: 0x%08lX", static_cast<unsigned long>(stopped));
  }
  std::printf("soak: %zu of %zu keys in order in %.1f s (%.1f ms per buffer)\n", checked,
              plan.keys.size(), static_cast<double>(took) / 1000,
              static_cast<double>(took) / plan.buffers);
  if (ok && samples.size() >= 2) ok = CheckNoGrowth(samples.front(), samples.back(), SoakLimits(options.keys));
  return ok && checked == plan.keys.size();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) return 2;
  const bool ok = Soak(options);
  QuorlinWatchdogDisarm();
  std::printf("soak: %s\n", ok ? "passed" : "FAILED");
  return ok ? 0 : 1;
}
