#include "learn_session.h"

#include <cstdio>

const std::array<LearnStep, 23> kLearnSteps = {{
    {"Up", "VK_UP"},
    {"Down", "VK_DOWN"},
    {"Left", "VK_LEFT"},
    {"Right", "VK_RIGHT"},
    {"OK", "VK_RETURN"},
    {"Back", "VK_BACK"},
    {"Volume up", "VK_VOLUME_UP"},
    {"Volume down", "VK_VOLUME_DOWN"},
    {"Mute", "VK_VOLUME_MUTE"},
    {"Play/Pause", "VK_MEDIA_PLAY_PAUSE"},
    {"Channel up", "VK_PRIOR"},
    {"Channel down", "VK_NEXT"},
    {"0", "0"},
    {"1", "1"},
    {"2", "2"},
    {"3", "3"},
    {"4", "4"},
    {"5", "5"},
    {"6", "6"},
    {"7", "7"},
    {"8", "8"},
    {"9", "9"},
    {"Power", "alt+VK_F4"},
}};

LearnSession::Answer LearnSession::Press(uint8_t key) {
  if (BoundTo(key) != nullptr) return Answer::kAlreadyBound;
  bound_.emplace_back(key, step_);
  ++step_;
  return Answer::kBound;
}

void LearnSession::Skip() { ++step_; }

const char* LearnSession::BoundTo(uint8_t key) const {
  for (const auto& [button, step] : bound_) {
    if (button == key) return kLearnSteps[step].name;
  }
  return nullptr;
}

std::vector<std::pair<std::string, std::string>> LearnSession::Entries() const {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& [button, step] : bound_) {
    char key[8];
    std::snprintf(key, sizeof(key), "0x%02X", button);
    entries.emplace_back(key, kLearnSteps[step].action);
  }
  return entries;
}
