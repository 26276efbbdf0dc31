#include "learn_wizard.h"

#include "binding_parser.h"
#include "keymap_file.h"

namespace {

std::string KeyByte(uint8_t key) {
  char text[8];
  std::snprintf(text, sizeof(text), "0x%02X", key);
  return text;
}

}  // namespace

LearnWizard::LearnWizard(std::string path, std::FILE* out, std::FILE* errors)
    : path_(std::move(path)), out_(out), errors_(errors) {}

void LearnWizard::Begin(HWND window) {
  window_ = window;
  Say("Learning the remote control's buttons for " + path_ +
      ".\nPress the button for each action as it is asked for; Enter skips the action.\n");
  Prompt();
  input_ = std::make_unique<StdinLines>(window);
}

void LearnWizard::OnRemoteKey(uint8_t key) {
  if (session_.Done()) return;
  Answer(key);
}

void LearnWizard::OnInputReady() {
  while (input_ && !session_.Done()) {
    std::optional<std::string> line = input_->Next();
    if (!line) return;
    std::string answer = *line;
    while (!answer.empty() && (answer.back() == ' ' || answer.back() == '\t')) answer.pop_back();
    if (answer.empty() || answer == "skip") {
      Answer(std::nullopt);
      continue;
    }
    if (std::optional<uint8_t> key = ParseKeyByte(answer)) {
      Answer(*key);
      continue;
    }
    Say("\"" + answer + "\" is neither a button, 0x00 to 0xFF, nor empty to skip\n");
    Prompt();
  }
}

void LearnWizard::Answer(std::optional<uint8_t> key) {
  if (!key) {
    Say("skipped\n");
    session_.Skip();
  } else if (session_.Press(*key) == LearnSession::Answer::kAlreadyBound) {
    Say(KeyByte(*key) + " is already bound to " + session_.BoundTo(*key) +
        "; press another button, or Enter to skip\n");
  } else {
    Say(KeyByte(*key) + "\n");
  }
  if (session_.Done()) {
    Finish();
    return;
  }
  Prompt();
}

void LearnWizard::Prompt() { Say(std::string(session_.Step().name) + ": "); }

void LearnWizard::Say(const std::string& text) {
  std::fputs(text.c_str(), out_);
  std::fflush(out_);
}

void LearnWizard::Finish() {
  std::string error;
  if (!WriteKeysSection(path_, session_.Entries(), &error)) {
    std::fprintf(errors_, "rckeys: %s\n", error.c_str());
    std::fflush(errors_);
  } else {
    written_ = true;
    Say("wrote " + std::to_string(session_.Entries().size()) + " buttons to " + path_ + "\n");
  }
  AppWindow::RequestStop(window_);
}
