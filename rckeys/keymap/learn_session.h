// The learning wizard's steps and answers, one action at a time, without its screen or its
// remote control. Windows-free.
#ifndef QUORLIN_RCKEYS_KEYMAP_LEARN_SESSION_H
#define QUORLIN_RCKEYS_KEYMAP_LEARN_SESSION_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "action.h"

struct LearnStep {
  const char* name;    // as the wizard asks for it: "Volume up"
  const char* action;  // what the button is bound to, in keymap words: "VK_VOLUME_UP"
};

// Up, Down, Left, Right, OK, Back, Volume up and down, Mute, Play/Pause, Channel up and down,
// the digits 0 to 9, Power.
extern const std::array<LearnStep, 23> kLearnSteps;

class LearnSession {
 public:
  enum class Answer { kBound, kAlreadyBound };

  bool Done() const { return step_ == kLearnSteps.size(); }
  // The step being asked for; only while !Done().
  const LearnStep& Step() const { return kLearnSteps[step_]; }
  // Binds the step to the button and moves on, unless an earlier step has that button: then
  // the step stays, to be answered again.
  Answer Press(uint8_t key);
  void Skip();
  // The name of the step a button is bound to, or nullptr.
  const char* BoundTo(uint8_t key) const;
  // Each bound button with its step's action, in the order of the steps: "0x26", "VK_UP".
  std::vector<std::pair<std::string, std::string>> Entries() const;

 private:
  size_t step_ = 0;
  std::vector<std::pair<uint8_t, size_t>> bound_;  // button, step
};

#endif
