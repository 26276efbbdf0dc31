// SPDX-License-Identifier: MIT
// The receiver check: walks the chain from the remote control to the host window, one link at a
// time, and says for each what it found, and for the first that fails what the owner can do.
//   1 receiver     the first device of the receiver's category, by its friendly name; when there
//                  is none, the other architecture's registry view is looked at too
//   2 dump filter  registered in this program's view, its file there, created, IDumpNotify
//   3 graph        the two filters joined as the library joins them, pins and media type
//   4 registers    0xE0 and 0x2C read through the receiver's property set
//   5 samples      the buffers that come while the owner presses buttons
//   6 decoding     each buffer as the library's decoder takes it
//   7 keys         each WM_REMOTE_KEY at the host window, and its time from the buffer
// Links 1 to 4 use the same DirectShow calls as the library, in a graph of the check's own, which
// is gone before 5 to 7 run the library itself through its exports (sample_watch.h).
//
// Thread affinity: runs on the calling thread, which has COM initialised (apartment-threaded) and
// whose messages the check pumps while samples come; WM_QUIT there ends the samples early.
#ifndef QUORLIN_HOST_RECEIVER_CHECK_H
#define QUORLIN_HOST_RECEIVER_CHECK_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sample_watch.h"

enum class CheckLink : int {
  kReceiver = 1,
  kDumpFilter,
  kGraph,
  kRegisters,
  kSamples,
  kDecoding,
  kKeys,
};

// A program's exit status when link fails: 10 + the link's number; 0 when every link is ok.
constexpr int CheckFailureStatus(CheckLink link) { return 10 + static_cast<int>(link); }

struct CheckLine {
  enum class Kind { kOk, kProblem, kDetail, kNote };
  CheckLink link = CheckLink::kReceiver;
  Kind kind = Kind::kOk;
  std::string found;   // what was found (UTF-8)
  std::string advice;  // kProblem: what the owner can do
};

// "3 graph: ok: ...", "1 receiver: problem: ... What to do: ...", "  buffer 1: ...", for a
// console or a report; one line, no line break.
std::string FormatCheckLine(const CheckLine& line);
const char* CheckLinkName(CheckLink link);

class CheckObserver {
 public:
  virtual void OnLine(const CheckLine& line) = 0;

 protected:
  ~CheckObserver() = default;
};

struct CheckResult {
  std::optional<CheckLink> failed;  // none when every link is ok
  std::vector<CheckLine> lines;
  std::vector<WatchedBuffer> buffers;
};

// samples.library and its times are those of the samples link.
CheckResult RunReceiverCheck(const SampleWatchSettings& samples, CheckObserver& observer);

#endif
