// SPDX-License-Identifier: MIT
// rcmon's command line.
#ifndef QUORLIN_RCMON_OPTIONS_H
#define QUORLIN_RCMON_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RcmonOptions {
  std::string script;                     // --script FILE: empty for the simulator's own demo
  std::optional<uint32_t> count;          // --count N: stop after N keys
  std::optional<uint32_t> timeoutSeconds; // --timeout SECONDS: stop then
  std::string dll;                        // --dll PATH: empty for QuorlinPCIRC.dll beside rcmon.exe
  bool help = false;
};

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
