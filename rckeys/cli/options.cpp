// SPDX-License-Identifier: MIT
#include "options.h"

#include "command_line.h"

#define RCKEYS_SYNOPSIS                                                                       \
  "usage: rckeys [--keymap FILE] [--foreground | --dry-run | --learn FILE] [--script FILE]\n" \
  "              [--count N] [--timeout SECONDS] [--dll PATH]\n"                         \
  "       rckeys --exit | --exit-copy | --exit-for-upgrade | --start-after-upgrade | --uninstall\n"

const char kRckeysSynopsis[] = RCKEYS_SYNOPSIS;
const char kRckeysUsage[] =
    RCKEYS_SYNOPSIS
    "Turns the card's remote-control keys into the system's own key presses and media keys,\n"
    "through a keymap, for whichever program is in the foreground. Without a mode it runs in\n"
    "the notification area, with no console. One rckeys sends keys in a user's session; a second\n"
    "start asks it to show itself. --dry-run and --learn may run beside it, which then lets go\n"
    "of the card until they end.\n"
    "  --keymap FILE      the keymap (INI); by default rckeys.ini in the user's application data\n"
    "  --foreground       run in this console: send each key and print it\n"
    "  --dry-run          print \"key 0xNN -> ACTION (program)\" for each key; send nothing\n"
    "  --learn FILE       ask for each button in turn and write FILE's [keys] section\n"
    "  --script FILE      check this receiver simulator script and have the simulator play it\n"
    "  --count N          stop after N keys\n"
    "  --timeout SECONDS  stop after this many seconds\n"
    "  --dll PATH         load this library instead of QuorlinPCIRC.dll beside rckeys.exe\n"
    "  --exit             ask the rckeys running in this session to exit, and wait until it has\n"
    "What the Windows Installer package runs; each says nothing and gives --exit's statuses:\n"
    "  --exit-copy        as --exit, but only when the running rckeys is this rckeys.exe\n"
    "  --exit-for-upgrade as --exit-copy, before this copy's files are replaced; remembers for\n"
    "                     the user that it ran\n"
    "  --start-after-upgrade  start in the notification area if --exit-for-upgrade ended this\n"
    "                     copy, and forget it; otherwise do nothing\n"
    "  --uninstall        as --exit-copy, and remove the \"Start with Windows\" entry when it\n"
    "                     starts this copy\n"
    "  --help             print this and exit\n"
    "Exit status: 0 when stopped, after N keys or after the wizard wrote its file; 1 when it\n"
    "stopped before N keys or before the wizard was done; 2 for a usage, script or keymap error;\n"
    "3 when remote control could not be started; 4 when another rckeys already runs in this\n"
    "session (it was asked to show itself); 5 when, for --exit, it did not exit within 10 seconds.\n"
    "--exit gives 0 also when none was running, and --exit-copy also when another copy runs.\n";

namespace {

RckeysOptionsResult Failure(std::string error) {
  RckeysOptionsResult result;
  result.error = std::move(error);
  return result;
}

struct ModeFlag {
  const char* name;
  RckeysMode mode;
};
constexpr ModeFlag kModeFlags[] = {{"--foreground", RckeysMode::kForeground},
                                   {"--dry-run", RckeysMode::kDryRun},
                                   {"--exit", RckeysMode::kExit},
                                   {"--exit-copy", RckeysMode::kExitCopy},
                                   {"--exit-for-upgrade", RckeysMode::kExitForUpgrade},
                                   {"--start-after-upgrade", RckeysMode::kStartAfterUpgrade},
                                   {"--uninstall", RckeysMode::kUninstall}};

}  // namespace

bool IsInstanceRequest(RckeysMode mode) {
  switch (mode) {
    case RckeysMode::kExit:
    case RckeysMode::kExitCopy:
    case RckeysMode::kExitForUpgrade:
    case RckeysMode::kStartAfterUpgrade:
    case RckeysMode::kUninstall:
      return true;
    case RckeysMode::kTray:
    case RckeysMode::kForeground:
    case RckeysMode::kDryRun:
    case RckeysMode::kLearn:
      break;
  }
  return false;
}

RckeysOptionsResult ParseRckeysOptions(const std::vector<std::string>& arguments) {
  RckeysOptionsResult result;
  RckeysOptions& options = result.options;
  std::string modeGiven;

  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::optional<std::string> value;
    if (size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    auto setMode = [&](RckeysMode mode) -> bool {
      if (!modeGiven.empty()) return false;
      modeGiven = name;
      options.mode = mode;
      return true;
    };

    if (name == "--help" || name == "-h" || name == "/?") {
      if (value) return Failure(name + " takes no value");
      options.help = true;
      continue;
    }
    bool isFlag = false;
    for (const ModeFlag& flag : kModeFlags) {
      if (name != flag.name) continue;
      if (value) return Failure(name + " takes no value");
      if (!setMode(flag.mode)) return Failure(name + " and " + modeGiven + " cannot go together");
      isFlag = true;
    }
    if (isFlag) continue;

    const bool isFile = name == "--keymap" || name == "--learn" || name == "--script" || name == "--dll";
    const bool isNumber = name == "--count" || name == "--timeout";
    if (!isFile && !isNumber) {
      if (name.rfind("-", 0) == 0) return Failure("unknown option " + name);
      return Failure("unexpected argument \"" + name + "\"");
    }
    if (!value) {
      if (i + 1 == arguments.size()) return Failure(name + " needs a value");
      value = arguments[++i];
    }
    if (isFile) {
      if (value->empty()) return Failure(name + " needs a file name");
      if (name == "--learn" && !setMode(RckeysMode::kLearn)) {
        return Failure(name + " and " + modeGiven + " cannot go together");
      }
      std::string& field = name == "--script" ? options.script
                           : name == "--dll"  ? options.dll
                                              : options.keymap;
      if (!field.empty()) {
        return Failure(name == "--learn" || name == "--keymap" ? "--keymap and --learn name one file, given twice"
                                                               : name + " given twice");
      }
      field = *value;
      continue;
    }
    std::optional<uint32_t>& number = name == "--count" ? options.count : options.timeoutSeconds;
    if (number) return Failure(name + " given twice");
    number = ParsePositiveDecimal(*value);
    if (!number) {
      return Failure(name + " needs a whole number from 1 to 4294967295, not \"" + *value + "\"");
    }
  }
  if (IsInstanceRequest(options.mode) &&
      (!options.keymap.empty() || !options.script.empty() || !options.dll.empty() || options.count ||
       options.timeoutSeconds)) {
    return Failure(modeGiven + " takes no other option");
  }
  result.ok = true;
  return result;
}

// Builds the text in a fixed order: keymap, script, library. The mode, --count and --timeout are
// not carried over. With a keymap K and a library D but no script, it gives "--keymap K --dll D",
// each value quoted by QuoteCommandLineArgument.
std::string ReplayArguments(const RckeysOptions& options, Replay replay) {
  std::string arguments;
  auto add = [&](const char* name, const std::string& value) {
    // Leaves out the option name too, since a name without its value would take the next option as
    // its value.
    if (value.empty()) return;
    if (!arguments.empty()) arguments += " ";
    arguments += std::string(name) + " " + QuoteCommandLineArgument(value);
  };
  if (replay.keymap) add("--keymap", options.keymap);
  if (replay.script) add("--script", options.script);
  // Added whenever it was given, whatever replay says.
  add("--dll", options.dll);
  return arguments;
}
