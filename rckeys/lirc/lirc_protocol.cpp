// SPDX-License-Identifier: MIT
#include "lirc_protocol.h"

#include <cstdio>

namespace {

// Splits a client's byte stream into lines and answers each line with one packet.
// LircLineReader::Feed collects the bytes, and AnswerLircCommand parses a finished line and
// chooses the reply by its kind. The replies go through Packet, which sets the frame, the status
// and the count of data lines. Only the reader keeps state, the unfinished line, so each client
// needs its own; the rest works from its arguments alone.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool SameNameAnyCase(std::string_view a, std::string_view b) { return UpperCase(a) == UpperCase(b); }

std::string CodeText(uint8_t key) {
  // 16 digits and the end mark. Key 0x1A gives 000000000000001a.
  char text[17];
  std::snprintf(text, sizeof(text), "%016x", static_cast<unsigned>(key));
  return text;
}

struct CommandWord {
  const char* word;
  LircCommandKind kind;
};
// The words must be in upper case, because the received word is converted to upper case before it
// is compared.
constexpr CommandWord kCommandWords[] = {
    {"VERSION", LircCommandKind::kVersion},
    {"LIST", LircCommandKind::kList},
    {"SEND_ONCE", LircCommandKind::kSendOnce},
    {"SEND_START", LircCommandKind::kSendStart},
    {"SEND_STOP", LircCommandKind::kSendStop},
    {"SIMULATE", LircCommandKind::kSimulate},
    {"SET_TRANSMITTERS", LircCommandKind::kSetTransmitters},
};

std::string Packet(std::string_view line, bool success, const std::vector<std::string>& data) {
  std::string packet = "BEGIN\n";
  // The line goes back unchanged, with its case, spaces and any "\r", so the client can match the
  // reply to what it sent.
  packet.append(line);
  packet += success ? "\nSUCCESS\n" : "\nERROR\n";
  // Without data the whole DATA block is left out, not sent with a count of 0.
  if (!data.empty()) {
    // The count tells the client how many lines follow, so an item must not hold a line end of its
    // own.
    packet += "DATA\n" + std::to_string(data.size()) + "\n";
    for (const std::string& item : data) packet += item + "\n";
  }
  packet += "END\n";
  return packet;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string AnswerList(std::string_view line, const LircCommand& command, const LircRemote& remote) {
  const std::vector<std::string>& arguments = command.arguments;
  // LIST alone names the remote; its buttons are listed only when the remote is given.
  if (arguments.empty()) return Packet(line, true, {remote.name});
  if (arguments.size() > 2) return Packet(line, false, {"LIST takes a remote and a button at most"});
  if (!SameNameAnyCase(arguments[0], remote.name)) {
    return Packet(line, false, {"unknown remote: " + Quoted(arguments[0])});
  }
  std::vector<std::string> data;
  for (size_t key = 0; key < remote.buttons.size(); ++key) {
    const std::string& button = remote.buttons[key];
    // Keys without a name are passed over. Several keys may share a name, so the search for one
    // button goes on after a match.
    if (button.empty() || (arguments.size() == 2 && button != arguments[1])) continue;
    data.push_back(CodeText(static_cast<uint8_t>(key)) + " " + button);
  }
  // Only a button asked for by name can be unknown; a remote without any named key is a success
  // with no data.
  if (arguments.size() == 2 && data.empty()) {
    return Packet(line, false, {"unknown button: " + Quoted(arguments[1])});
  }
  return Packet(line, true, data);
}

}  // namespace

std::string FormatButtonLine(uint8_t key, uint8_t repeat, std::string_view button,
                             std::string_view remote) {
  // Two digits and the end mark: a uint8_t is ff at most.
  char repeatText[3];
  std::snprintf(repeatText, sizeof(repeatText), "%02x", static_cast<unsigned>(repeat));
  return CodeText(key) + " " + repeatText + " " + std::string(button) + " " + std::string(remote) + "\n";
}

LircCommand ParseLircCommand(std::string_view line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsSpace(line[at])) ++at;
    size_t end = at;
    while (end < line.size() && !IsSpace(line[end])) ++end;
    // Spaces at the end of the line leave end equal to at, and no empty word is added.
    if (end > at) words.emplace_back(line.substr(at, end - at));
    at = end;
  }
  LircCommand command;
  // A blank line keeps the default kind, kEmpty, which has its own error reply.
  if (words.empty()) return command;
  command.word = words.front();
  command.arguments.assign(words.begin() + 1, words.end());
  // Stays unless a table entry matches below.
  command.kind = LircCommandKind::kUnknown;
  const std::string upper = UpperCase(command.word);
  for (const CommandWord& known : kCommandWords) {
    if (upper == known.word) command.kind = known.kind;
  }
  return command;
}

std::string AnswerLircCommand(std::string_view line, const LircRemote& remote,
                              std::string_view version) {
  const LircCommand command = ParseLircCommand(line);
  switch (command.kind) {
    case LircCommandKind::kEmpty:
      return Packet(line, false, {"empty command"});
    case LircCommandKind::kVersion:
      return Packet(line, true, {std::string(version)});
    case LircCommandKind::kList:
      return AnswerList(line, command, remote);
    case LircCommandKind::kSendOnce:
    case LircCommandKind::kSendStart:
    case LircCommandKind::kSendStop:
    case LircCommandKind::kSetTransmitters:
      return Packet(line, false, {"this server only receives: the card has no transmitter"});
    case LircCommandKind::kSimulate:
      return Packet(line, false, {"SIMULATE is refused: only the remote control presses buttons here"});
    case LircCommandKind::kUnknown:
      break;
  }
  return Packet(line, false, {"unknown command: " + Quoted(command.word)});
}

bool LircLineReader::Feed(std::string_view bytes, std::vector<std::string>* lines) {
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    std::string_view piece = bytes.substr(0, end);
    // Checked before the append, so partial_ stays within the limit even if a client sends no line
    // end. With 200 bytes held, a piece of 56 is taken and one of 57 refused. Lines finished
    // earlier in the same call remain in lines.
    if (partial_.size() + piece.size() > kMaxLircCommandLine) return false;
    partial_.append(piece);
    // No line end yet: the piece waits in partial_ for the next call.
    if (end == std::string_view::npos) return true;
    lines->push_back(std::move(partial_));
    // A moved-from string has no guaranteed content, so it is emptied before the next line starts.
    partial_.clear();
    bytes.remove_prefix(end + 1);
  }
  return true;
}
