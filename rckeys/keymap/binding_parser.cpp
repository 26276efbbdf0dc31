// SPDX-License-Identifier: MIT
#include "binding_parser.h"

#include <iterator>

#include "key_names.h"

namespace {

// Turns the two halves of a keymap line into a key byte and an action. ParseAction picks one of
// three forms: none, a program to run, or else a key press, so a misspelt word such as "nono" is
// reported as an unknown key name. ParseRun and ParseKeyPress stop at the first fault and return
// its message through Failure; Success carries the finished action. A program's path is judged by
// its text alone, without looking at the disk.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = Lower(c);
  return lower;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

ParsedAction Failure(std::string error) {
  ParsedAction result;
  result.error = std::move(error);
  return result;
}

ParsedAction Success(Action action) {
  ParsedAction result;
  result.ok = true;
  result.action = std::move(action);
  return result;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A local drive's full path, C:\...: a program rckeys starts from where it is. Not a share's,
// which may be away or swapped when the key comes, nor a drive's current folder (C:tv.exe).
bool IsLocalFullPath(std::string_view path) {
  return path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' && path[2] == '\\';
}

bool HasControlCharacter(std::string_view text) {
  for (char c : text) {
    // The cast keeps UTF-8 bytes of 0x80 and up from comparing as negative where char is signed,
    // which would refuse every non-ASCII path.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

constexpr char kRunForm[] = "run needs a quoted full path to a program: run \"C:\\Folder\\Program.exe\"";

ParsedAction ParseRun(std::string_view rest) {
  rest = Trim(rest);
  if (rest.empty() || rest.front() != '"') return Failure(kRunForm);
  // The path ends at the next quote, with no escapes; quotes further on belong to the arguments.
  size_t close = rest.find('"', 1);
  if (close == std::string_view::npos) return Failure("the program's path lacks its closing quote");
  std::string_view path = rest.substr(1, close - 1);
  std::string_view after = rest.substr(close + 1);
  if (!after.empty() && after.front() != ' ' && after.front() != '\t') {
    return Failure("a space must follow the program's quoted path");
  }
  std::string_view arguments = Trim(after);
  if (path.size() > kMaxProgramPath) {
    return Failure("the program's path is longer than " + std::to_string(kMaxProgramPath) +
                   " characters");
  }
  if (HasControlCharacter(path)) return Failure("control character in the program's path");
  // This check and the next come before the general one only to give a closer message:
  // IsLocalFullPath alone would refuse both forms.
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    return Failure(Quoted(path) + " is on a network share or device; rckeys starts programs from a local drive (C:\\...)");
  }
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':' && !IsLocalFullPath(path)) {
    return Failure(Quoted(path) + " is relative to the drive's current folder; give its full path (C:\\...)");
  }
  if (!IsLocalFullPath(path)) return Failure(Quoted(path) + " is not a full path (C:\\...)");
  // The search for ":" starts at 2 to pass over the drive's own colon; a later one, as in
  // C:\a.exe:b.exe, is refused.
  if (path.find_first_of("*?<>|/") != std::string_view::npos || path.find(':', 2) != std::string_view::npos) {
    return Failure(Quoted(path) + " is not a valid path");
  }
  // The length is tested first because size() - 4 would wrap for a path as short as C:\.
  if (path.size() < 5 || LowerCase(path.substr(path.size() - 4)) != ".exe") {
    return Failure(Quoted(path) + " is not a program (NAME.exe)");
  }
  if (arguments.size() > kMaxProgramArguments) {
    return Failure("the arguments are longer than " + std::to_string(kMaxProgramArguments) +
                   " characters");
  }
  if (HasControlCharacter(arguments)) return Failure("control character in the arguments");
  Action action;
  action.kind = ActionKind::kStartProgram;
  action.program = std::string(path);
  action.arguments = std::string(arguments);
  return Success(std::move(action));
}

ParsedAction ParseKeyPress(std::string_view text) {
  uint8_t modifiers = 0;
  // Each pass takes the text before the first "+" as a modifier and cuts it off, so what is left
  // after the last "+" is the key. "ctrl+shift+A" sets 1 and 4, so modifiers is 5, and leaves A.
  for (size_t plus = text.find('+'); plus != std::string_view::npos; plus = text.find('+')) {
    std::string_view name = Trim(text.substr(0, plus));
    std::string lower = LowerCase(name);
    size_t bit = 0;
    while (bit < std::size(kModifierNames) && lower != kModifierNames[bit]) ++bit;
    if (bit == std::size(kModifierNames)) {
      if (name.empty()) return Failure("a \"+\" without a modifier before it");
      return Failure("unknown modifier " + Quoted(name) + " (ctrl, alt, shift or win)");
    }
    if (modifiers & (1u << bit)) return Failure("modifier " + Quoted(lower) + " given twice");
    modifiers = static_cast<uint8_t>(modifiers | (1u << bit));
    text.remove_prefix(plus + 1);
  }
  std::string_view name = Trim(text);
  if (name.empty()) return Failure("no key after the last \"+\"");
  std::optional<uint8_t> code = FindKeyCode(name);
  if (!code) return Failure("unknown key name " + Quoted(name));
  return Success(KeyPressAction(*code, modifiers));
}

}  // namespace

// Blanks around the number are allowed, signs are not. After "0x" come one or two hex digits: 0x1A
// is 1 * 16 + 10 = 26. A bare "0x" fails the length test, falls through to the decimal branch and
// is refused there at the "x".
std::optional<uint8_t> ParseKeyByte(std::string_view text) {
  text = Trim(text);
  unsigned value = 0;
  if (text.size() > 2 && text[0] == '0' && Lower(text[1]) == 'x') {
    text.remove_prefix(2);
    if (text.size() > 2) return std::nullopt;
    for (char c : text) {
      int digit = HexDigit(c);
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<uint8_t>(value);
  }
  // Three digits at most keep value at 999 or below until the range check, which refuses 256 and
  // up. Leading zeros are fine: 007 is 7.
  if (text.empty() || text.size() > 3) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 0xFF) return std::nullopt;
  return static_cast<uint8_t>(value);
}

ParsedAction ParseAction(std::string_view text) {
  text = Trim(text);
  if (text.empty()) return Failure("no action after \"=\"");
  std::string lower = LowerCase(text.substr(0, 4));
  if (lower == "none" && text.size() == 4) return Success(Action{});
  // The word must end after "run": alone it goes to ParseRun, which asks for the path, while
  // "runner" is tried as a key name. The quote may follow directly, without a space.
  if (lower == "run" || (lower.size() == 4 && lower.substr(0, 3) == "run" &&
                         (lower[3] == ' ' || lower[3] == '\t' || lower[3] == '"'))) {
    return ParseRun(text.substr(3));
  }
  return ParseKeyPress(text);
}
