// SPDX-License-Identifier: MIT
#include "options.h"

#include "command_line.h"

#define RCMON_SYNOPSIS                                                                           \
  "usage: rcmon [--check | --report FILE | --raw] [--script FILE] [--count N] [--timeout SECONDS]\n" \
  "             [--dll PATH]\n"

const char kRcmonSynopsis[] = RCMON_SYNOPSIS;
const char kRcmonUsage[] =
    RCMON_SYNOPSIS
    "Starts remote-control input through QuorlinPCIRC.dll and prints one line per key received,\n"
    "\"key 0x3C\", until N keys arrived, the time is up, or Ctrl+C.\n"
    "  --check            check the receiver, link by link, from the device to the keys; stops at\n"
    "                     the first link with a problem and says what to do\n"
    "  --report FILE      check, and write the lines with versions, registry entries and the last\n"
    "                     buffers to FILE, for a bug report\n"
    "  --raw              print each sample buffer as it comes: runs of marks (+) and spaces (-),\n"
    "                     the pulses, the code and the key\n"
    "  --script FILE      check this receiver simulator script and have the simulator play it\n"
    "  --count N          stop after N keys; with --check, --report or --raw, after N buffers\n"
    "  --timeout SECONDS  stop after this many seconds (--check, --report, --raw: wait this long\n"
    "                     for buffers, 10 unless told)\n"
    "  --dll PATH         load this library instead of QuorlinPCIRC.dll beside rcmon.exe\n"
    "  --help             print this and exit\n"
    "At the end, a line on stderr tells how many sample buffers the dump filter dropped because\n"
    "they came faster than the library took them, if it dropped any.\n"
    "Exit status: 0 after N keys, or at the timeout or on Ctrl+C when no count was given;\n"
    "1 when it stopped before N keys (--raw: N buffers); 2 for a usage or script error; 3 when\n"
    "remote control could not be started. --check and --report: 0 when every link is ok, 11 to 17\n"
    "for the first link with a problem (11 receiver, 12 dump filter, 13 graph, 14 registers,\n"
    "15 samples, 16 decoding, 17 keys), 4 when the report could not be written.\n";

namespace {

RcmonOptionsResult Failure(std::string error) {
  RcmonOptionsResult result;
  result.error = std::move(error);
  return result;
}

}  // namespace

RcmonOptionsResult ParseRcmonOptions(const std::vector<std::string>& arguments) {
  RcmonOptionsResult result;
  RcmonOptions& options = result.options;
  bool seenScript = false, seenDll = false, seenMode = false;

  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::optional<std::string> value;
    if (size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }

    if (name == "--help" || name == "-h" || name == "/?") {
      if (value) return Failure(name + " takes no value");
      options.help = true;
      continue;
    }
    if (name == "--check" || name == "--raw") {
      if (value) return Failure(name + " takes no value");
      if (seenMode) return Failure(name + " cannot go with another of --check, --report and --raw");
      seenMode = true;
      options.mode = name == "--check" ? RcmonMode::kCheck : RcmonMode::kRaw;
      continue;
    }
    if (name != "--script" && name != "--count" && name != "--timeout" && name != "--dll" && name != "--report") {
      if (name.rfind("-", 0) == 0) return Failure("unknown option " + name);
      return Failure("unexpected argument \"" + name + "\"");
    }
    if (!value) {
      if (i + 1 == arguments.size()) return Failure(name + " needs a value");
      value = arguments[++i];
    }

    if (name == "--report") {
      if (seenMode) return Failure("--report cannot go with another of --check, --report and --raw");
      if (value->empty()) return Failure("--report needs a file name");
      seenMode = true;
      options.mode = RcmonMode::kCheck;
      options.report = *value;
      continue;
    }
    if (name == "--script" || name == "--dll") {
      bool& seen = name == "--script" ? seenScript : seenDll;
      if (seen) return Failure(name + " given twice");
      if (value->empty()) return Failure(name + " needs a file name");
      seen = true;
      (name == "--script" ? options.script : options.dll) = *value;
      continue;
    }
    std::optional<uint32_t>& number = name == "--count" ? options.count : options.timeoutSeconds;
    if (number) return Failure(name + " given twice");
    number = ParsePositiveDecimal(*value);
    if (!number) return Failure(name + " needs a whole number from 1 to 4294967295, not \"" + *value + "\"");
  }
  result.ok = true;
  return result;
}
