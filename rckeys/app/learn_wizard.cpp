// SPDX-License-Identifier: MIT
#include "learn_wizard.h"

#include "binding_parser.h"
#include "keymap_file.h"

namespace {

// Runs the learn steps as a console dialogue. Begin loads the present bindings, prints the first
// prompt and starts reading standard input. Remote keys and typed lines then meet in Answer, which
// advances the session and prompts again. When the session is done, Finish writes the bindings and
// stops the window; stopped earlier, the wizard writes nothing.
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
  // The keymap's own [keys], so that a button bound there is named.
  session_ = LearnSession(LearnedBindingsOf(LoadKeymapFile(path_).sections));
  Say("Learning the remote control's buttons for " + path_ +
      ".\nPress the button for each action as it is asked for; Enter skips the action.\n");
  Prompt();
  // Created last, so that the session and the first prompt are in place before any typed line is
  // handled.
  input_ = std::make_unique<StdinLines>(window);
}

void LearnWizard::OnRemoteKey(uint8_t key) {
  if (session_.Done()) return;
  Answer(key);
}

void LearnWizard::OnInputReady() {
  while (input_ && !session_.Done()) {
    std::optional<std::string> line = input_->Next();
    if (!line) {
      if (input_->Ended() && answered_) InputEnded();
      return;
    }
    answered_ = true;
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
  } else {
    // Read before Press, which may move the button away from this action.
    std::string boundTo = session_.BoundTo(*key);
    switch (session_.Press(*key)) {
      case LearnSession::Answer::kAlreadyBound:
        Say(KeyByte(*key) + " is already bound to " + boundTo +
            "; press it again to move it here, another button to keep both, or Enter to skip\n");
        break;
      case LearnSession::Answer::kMoved:
        Say(KeyByte(*key) + " (moved from " + boundTo + ")\n");
        break;
      case LearnSession::Answer::kBound:
        Say(KeyByte(*key) + "\n");
        break;
    }
  }
  // Checked before Prompt, which needs a current step to name.
  if (session_.Done()) {
    Finish();
    return;
  }
  Prompt();
}

void LearnWizard::InputEnded() {
  input_.reset();
  Say("\n");
  std::fprintf(errors_, "rckeys: standard input ended before %s was answered; %s is as it was\n",
               session_.Step().name, path_.c_str());
  std::fflush(errors_);
  AppWindow::RequestStop(window_);
}

void LearnWizard::Prompt() { Say(std::string(session_.Step().name) + ": "); }

void LearnWizard::Say(const std::string& text) {
  std::fputs(text.c_str(), out_);
  std::fflush(out_);
}

void LearnWizard::Finish() {
  std::string error;
  if (session_.Learned().empty()) {
    Say("no button learned; " + path_ + " is as it was\n");
  } else if (!WriteLearnedBindings(path_, session_.Learned(), &error)) {
    std::fprintf(errors_, "rckeys: %s\n", error.c_str());
    std::fflush(errors_);
  } else {
    written_ = true;
    Say("wrote " + std::to_string(session_.Learned().size()) + " buttons to " + path_ + "\n");
  }
  // Reached after a failed write too, so the program ends either way; written_ tells the outcomes
  // apart.
  AppWindow::RequestStop(window_);
}
