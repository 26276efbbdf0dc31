// SPDX-License-Identifier: MIT
// The learning wizard's steps and answers, one action at a time, without its screen or its
// remote control. Windows-free.
#ifndef QUORLIN_RCKEYS_KEYMAP_LEARN_SESSION_H
#define QUORLIN_RCKEYS_KEYMAP_LEARN_SESSION_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "action.h"
#include "keymap_merge.h"

struct LearnStep {
  const char* name;    // as the wizard asks for it: "Volume up"
  const char* action;  // what the button is bound to, in keymap words: "VK_VOLUME_UP"
  const char* lircButton;  // the button's name in LIRC's namespace: "KEY_VOLUMEUP"
};

// Up, Down, Left, Right, OK, Back, Volume up and down, Mute, Play/Pause, Channel up and down,
// the digits 0 to 9. Not Power: nothing learned closes, ends or starts a program.
extern const std::array<LearnStep, 22> kLearnSteps;

class LearnSession {
 public:
  // kAlreadyBound: the button has another action, earlier in this session or in the keymap; the
  // same button pressed again next moves it to this step, another one keeps both.
  enum class Answer { kBound, kAlreadyBound, kMoved };

  // current: the keymap's [keys] bindings, as the file has them.
  explicit LearnSession(std::vector<LearnedBinding> current = {}) : current_(std::move(current)) {}

  bool Done() const { return step_ == kLearnSteps.size(); }
  // The step being asked for; only while !Done().
  const LearnStep& Step() const { return kLearnSteps[step_]; }
  // Binds the step to the button and moves on, unless the button has another action: then the
  // step stays, to be answered again.
  Answer Press(uint8_t key);
  void Skip();
  // Back to the step before, forgetting what it learned.
  void Back();
  // What a button is bound to: the step's name for this session's and for the keymap's buttons
  // whose action is a step's, else the keymap's action; empty when it is free.
  std::string BoundTo(uint8_t key) const;
  // Each button learned with its step's action and LIRC name, in the order of the steps.
  std::vector<LearnedBinding> Learned() const;

 private:
  size_t step_ = 0;
  std::vector<std::pair<uint8_t, size_t>> bound_;  // button, step
  std::vector<LearnedBinding> current_;
  std::optional<uint8_t> pending_;  // a bound button pressed once
};

#endif
