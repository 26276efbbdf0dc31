// SPDX-License-Identifier: MIT
// rcmon's command line.
#ifndef QUORLIN_RCMON_OPTIONS_H
#define QUORLIN_RCMON_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What rcmon does: print keys, check the receiver (and perhaps write a report), or show buffers.
enum class RcmonMode { kKeys, kCheck, kRaw };

// Text is UTF-8.
struct RcmonOptions {
  RcmonMode mode = RcmonMode::kKeys;
  std::string script;                     // --script FILE: empty for the simulator's own demo
  std::optional<uint32_t> count;          // --count N: stop after N keys (buffers with --check, --raw)
  std::optional<uint32_t> timeoutSeconds; // --timeout SECONDS: stop then
  std::string dll;                        // --dll PATH: empty for QuorlinPCIRC.dll beside rcmon.exe
  std::string report;                     // --report FILE: the check, written there too
  bool help = false;
};

// Seconds that --check and --raw wait for buffers without --timeout.
constexpr uint32_t kRcmonCheckSeconds = 10;
// --check's exit status when a report was asked for and could not be written.
constexpr int kRcmonReportNotWritten = 4;

struct RcmonOptionsResult {
  bool ok = false;
  RcmonOptions options;
  std::string error;  // when !ok: what is wrong, naming the option
};

// Each option takes its value as the next argument or after '='. Numbers are decimal, 1 or more.
RcmonOptionsResult ParseRcmonOptions(const std::vector<std::string>& arguments);

// The one-line synopsis, and the whole text that --help prints.
extern const char kRcmonSynopsis[];
extern const char kRcmonUsage[];

#endif
