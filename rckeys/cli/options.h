// SPDX-License-Identifier: MIT
// rckeys' command line. Windows-free.
#ifndef QUORLIN_RCKEYS_CLI_OPTIONS_H
#define QUORLIN_RCKEYS_CLI_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class RckeysMode {
  kTray,        // no console: the notification-area icon, keys sent
  kForeground,  // --foreground: keys sent, each also printed, in a console
  kDryRun,      // --dry-run: each key printed with its action, nothing sent
  kLearn,       // --learn FILE: the wizard
  kExit,        // --exit: the session's running instance exits
  // What an installer runs, each quiet and with --exit's statuses:
  kExitCopy,           // --exit-copy: as --exit, but only when the instance is this program file
  kExitForUpgrade,     // --exit-for-upgrade: as --exit-copy, noting it for --start-after-upgrade
  kStartAfterUpgrade,  // --start-after-upgrade: the tray, if --exit-for-upgrade ended this copy
  kUninstall,          // --uninstall: as --exit-copy, and the Run entry goes if it starts this copy
};

// The modes that ask something of the session's instance and take no other option.
bool IsInstanceRequest(RckeysMode mode);

// rckeys' own exit statuses, beside those every host gives (host_exit_status.h: 0 to 3).
enum RckeysExitStatus {
  // Another rckeys already sends the keys in this session; it was asked to show itself.
  kRckeysAlreadyRunning = 4,
  // --exit: the running instance did not end within its time.
  kRckeysStillRunning = 5,
};

struct RckeysOptions {
  RckeysMode mode = RckeysMode::kTray;
  std::string keymap;                      // --keymap FILE, or the --learn FILE; empty: the user's
  std::string script;                      // --script FILE, for the receiver simulator
  std::string dll;                         // --dll PATH: empty for QuorlinPCIRC.dll beside rckeys
  std::optional<uint32_t> count;           // --count N: stop after N keys
  std::optional<uint32_t> timeoutSeconds;  // --timeout SECONDS
  bool help = false;
};

struct RckeysOptionsResult {
  bool ok = false;
  RckeysOptions options;
  std::string error;  // when !ok: what is wrong, naming the option
};

// Arguments are UTF-8. Each option takes its value as the next argument or after '='.
RckeysOptionsResult ParseRckeysOptions(const std::vector<std::string>& arguments);

// Options that give the same files and library again, quoted for a command line: for the Run
// entry the keymap and the library, and with script the receiver simulator's script too.
struct Replay {
  bool keymap = false;
  bool script = false;
};
std::string ReplayArguments(const RckeysOptions& options, Replay replay);

extern const char kRckeysSynopsis[];
extern const char kRckeysUsage[];

#endif
