// SPDX-License-Identifier: MIT
#include "learn_session.h"

#include <algorithm>

const std::array<LearnStep, 22> kLearnSteps = {{
    {"Up", "VK_UP", "KEY_UP"},
    {"Down", "VK_DOWN", "KEY_DOWN"},
    {"Left", "VK_LEFT", "KEY_LEFT"},
    {"Right", "VK_RIGHT", "KEY_RIGHT"},
    {"OK", "VK_RETURN", "KEY_OK"},
    {"Back", "VK_BACK", "KEY_BACK"},
    {"Volume up", "VK_VOLUME_UP", "KEY_VOLUMEUP"},
    {"Volume down", "VK_VOLUME_DOWN", "KEY_VOLUMEDOWN"},
    {"Mute", "VK_VOLUME_MUTE", "KEY_MUTE"},
    {"Play/Pause", "VK_MEDIA_PLAY_PAUSE", "KEY_PLAYPAUSE"},
    {"Channel up", "VK_PRIOR", "KEY_CHANNELUP"},
    {"Channel down", "VK_NEXT", "KEY_CHANNELDOWN"},
    {"0", "0", "KEY_0"},
    {"1", "1", "KEY_1"},
    {"2", "2", "KEY_2"},
    {"3", "3", "KEY_3"},
    {"4", "4", "KEY_4"},
    {"5", "5", "KEY_5"},
    {"6", "6", "KEY_6"},
    {"7", "7", "KEY_7"},
    {"8", "8", "KEY_8"},
    {"9", "9", "KEY_9"},
}};

LearnSession::Answer LearnSession::Press(uint8_t key) {
  // An empty pending_ equals no key. It is cleared before the test below, so only an immediate
  // second press of the same button confirms the move.
  const bool again = pending_ == key;
  pending_.reset();
  // A button the keymap already has for this very action is simply this step's.
  const std::string boundTo = BoundTo(key);
  if (!boundTo.empty() && boundTo != Step().name && !again) {
    pending_ = key;
    return Answer::kAlreadyBound;
  }
  // Moved here: an earlier step of this session loses it; the keymap's line takes this action.
  for (auto it = bound_.begin(); it != bound_.end(); ++it) {
    // A button stands in bound_ once at most, so the first match is enough.
    if (it->first == key) {
      bound_.erase(it);
      break;
    }
  }
  bound_.emplace_back(key, step_);
  ++step_;
  return again ? Answer::kMoved : Answer::kBound;
}

void LearnSession::Skip() {
  pending_.reset();
  ++step_;
}

void LearnSession::Back() {
  pending_.reset();
  if (step_ == 0) return;
  --step_;
  for (auto it = bound_.begin(); it != bound_.end(); ++it) {
    // A skipped step has no entry, and then nothing is erased. An entry that a later step took
    // over does not come back.
    if (it->second == step_) {
      bound_.erase(it);
      break;
    }
  }
}

std::string LearnSession::BoundTo(uint8_t key) const {
  for (const auto& [button, step] : bound_) {
    if (button == key) return kLearnSteps[step].name;
  }
  for (const LearnedBinding& binding : current_) {
    if (binding.key != key) continue;
    // A step learned in this session takes its action from the keymap's other buttons.
    for (size_t step = 0; step < kLearnSteps.size(); ++step) {
      if (binding.action != kLearnSteps[step].action) continue;
      bool relearned = false;
      for (const auto& entry : bound_) relearned = relearned || entry.second == step;
      // If the keymap has 0x10 for VK_UP and Up was learned on 0x20, button 0x10 now counts as
      // free.
      if (relearned) return {};
      return kLearnSteps[step].name;
    }
    return binding.action == "none" ? std::string() : binding.action;
  }
  return {};
}

std::vector<LearnedBinding> LearnSession::Learned() const {
  std::vector<std::pair<uint8_t, size_t>> ordered = bound_;
  std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  std::vector<LearnedBinding> learned;
  for (const auto& [button, step] : ordered) learned.push_back({button, kLearnSteps[step].action, kLearnSteps[step].lircButton});
  return learned;
}
