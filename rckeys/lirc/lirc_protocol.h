// SPDX-License-Identifier: MIT
// What a LIRC server says on its socket, as lircd says it (lircd(8)), for rckeys' remote:
// a line per button to every client, and a reply packet to each command line.
// Windows-free.
//
//   button line   <code> <repeat> <button> <remote>\n   code 16 hex digits, repeat 2
//   reply         BEGIN\n<the command line as received>\nSUCCESS|ERROR\n[DATA\nn\n<n lines>]END\n
//   reload        BEGIN\nSIGHUP\nEND\n
#ifndef QUORLIN_RCKEYS_LIRC_LIRC_PROTOCOL_H
#define QUORLIN_RCKEYS_LIRC_LIRC_PROTOCOL_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A client line longer than this, without its "\n", ends the client's connection.
constexpr size_t kMaxLircCommandLine = 256;

constexpr char kLircSighupPacket[] = "BEGIN\nSIGHUP\nEND\n";

// The key byte is the code: hosts see no more of the remote's code.
std::string FormatButtonLine(uint8_t key, uint8_t repeat, std::string_view button,
                             std::string_view remote);

enum class LircCommandKind {
  kEmpty,
  kVersion,
  kList,
  kSendOnce,
  kSendStart,
  kSendStop,
  kSimulate,
  kSetTransmitters,
  kUnknown,
};

struct LircCommand {
  LircCommandKind kind = LircCommandKind::kEmpty;
  std::string word;                     // the command word as written
  std::vector<std::string> arguments;   // the words after it
  bool operator==(const LircCommand&) const = default;
};

// Words are split at spaces and tabs; the command word is matched in any case, and a trailing
// "\r" counts as a space. irsend's forms: "list  " (LIST), "list REMOTE " (LIST REMOTE).
LircCommand ParseLircCommand(std::string_view line);

// What the server serves: the remote's name and each key byte's button, empty for none.
struct LircRemote {
  std::string name;
  std::array<std::string, 256> buttons;
};

// The reply packet to one command line (without its "\n"). The remote's name is matched in any
// case, its buttons exactly. SEND_* and SET_TRANSMITTERS fail: the card only receives.
// SIMULATE is refused: it would let any program that reaches the port press buttons in the
// clients that run commands.
std::string AnswerLircCommand(std::string_view line, const LircRemote& remote,
                              std::string_view version);

// Collects one client's bytes into command lines.
class LircLineReader {
 public:
  // The whole lines in bytes, without "\n"; false once a line passed kMaxLircCommandLine, and
  // then the client is to be dropped.
  bool Feed(std::string_view bytes, std::vector<std::string>* lines);
  // A line has begun and has no "\n" yet.
  bool Unfinished() const { return !partial_.empty(); }

 private:
  std::string partial_;
};

#endif
