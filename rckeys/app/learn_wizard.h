// SPDX-License-Identifier: MIT
// LearnWizard: rckeys --learn FILE in its console. It asks for one action's button at a time,
// takes the key byte the remote control sends (or, from standard input, "0xNN" for a button,
// an empty line to skip), names the action a button already has (pressed again, it moves),
// and at the end merges what it learned into FILE. Standard input that ends before the last
// action, once it gave an answer, stops the wizard with nothing written; one that gives nothing
// at all leaves the answers to the remote control.
//
// Ownership: borrows the streams, which outlive it. Thread affinity: the window's thread.
#ifndef QUORLIN_RCKEYS_APP_LEARN_WIZARD_H
#define QUORLIN_RCKEYS_APP_LEARN_WIZARD_H

#include <windows.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app_window.h"
#include "learn_session.h"
#include "stdin_lines.h"

class LearnWizard : public AppWindowHandler {
 public:
  LearnWizard(std::string path, std::FILE* out, std::FILE* errors);
  LearnWizard(const LearnWizard&) = delete;
  LearnWizard& operator=(const LearnWizard&) = delete;

  // Prints the first prompt and reads standard input from now on; window is the AppWindow this
  // object handles, which the wizard stops when it is done.
  void Begin(HWND window);
  // Whether the file was written: the wizard went through every step.
  bool Written() const { return written_; }

  void OnRemoteKey(uint8_t key) override;
  void OnInputReady() override;

 private:
  void Answer(std::optional<uint8_t> key);
  void Prompt();
  void Say(const std::string& text);
  void Finish();
  void InputEnded();

  std::string path_;
  std::FILE* out_;
  std::FILE* errors_;
  HWND window_ = nullptr;
  LearnSession session_;
  std::unique_ptr<StdinLines> input_;
  bool written_ = false;
  bool answered_ = false;  // standard input gave a line
};

#endif
