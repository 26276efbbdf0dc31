// SPDX-License-Identifier: MIT
#include "key_dispatcher.h"

#include "foreground_program.h"
#include "key_sender.h"
#include "program_starter.h"

namespace {

// Looks up one received key byte for the foreground program and, in kSend mode, carries out its
// action. UseKeymap must have supplied a keymap first, or Dispatch stops with a line saying so.
// Perform reports a failed action on the error stream, and the key's own line still follows. Null
// streams are skipped here, so no caller has to check.
void WriteLine(std::FILE* stream, const std::string& line) {
  if (stream == nullptr) return;
  std::fputs((line + "\n").c_str(), stream);
  std::fflush(stream);
}

std::string KeyByte(uint8_t key) {
  char text[8];
  std::snprintf(text, sizeof(text), "0x%02X", key);
  return text;
}

}  // namespace

std::string FormatKeyLine(uint8_t key, const Action& action, const std::string& program,
                          std::string_view button) {
  return "key " + KeyByte(key) + " -> " + FormatAction(action) + " (" +
         (program.empty() ? std::string("no program") : program) + ")" +
         (button.empty() ? std::string() : " + lirc " + std::string(button));
}

KeyDispatcher::KeyDispatcher(DispatchMode mode, std::FILE* lines, std::FILE* errors)
    : mode_(mode), lines_(lines), errors_(errors) {}

void KeyDispatcher::Dispatch(uint8_t key, std::string_view button) {
  if (keymap_ == nullptr) {
    WriteLine(lines_, "key " + KeyByte(key) + " not sent: the keymap has problems");
    return;
  }
  const std::string program = ForegroundProgram();
  const Action& action = keymap_->Lookup(program, key);
  // Comes before the line is printed, so a failure message precedes it. In kPrint the lookup and
  // the line are the same, but nothing is performed.
  if (mode_ == DispatchMode::kSend) Perform(key, action);
  WriteLine(lines_, FormatKeyLine(key, action, program, button));
}

void KeyDispatcher::Perform(uint8_t key, const Action& action) {
  switch (action.kind) {
    case ActionKind::kNone:
      return;
    case ActionKind::kKeyPress:
      if (!SendKeyPress(action.key, action.modifiers)) {
        WriteLine(errors_, "rckeys: key " + KeyByte(key) + ": the system took no input");
      }
      return;
    case ActionKind::kStartProgram:
      if (std::string error; !StartProgram(action.program, action.arguments, &error)) {
        WriteLine(errors_, "rckeys: key " + KeyByte(key) + ": " + error);
      }
      return;
  }
}
