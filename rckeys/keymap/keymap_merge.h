// SPDX-License-Identifier: MIT
// A Learn's answers merged into a keymap's text: only the actions learned change. Windows-free.
#ifndef QUORLIN_RCKEYS_KEYMAP_KEYMAP_MERGE_H
#define QUORLIN_RCKEYS_KEYMAP_KEYMAP_MERGE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct LearnedBinding {
  LearnedBinding() = default;
  LearnedBinding(uint8_t button, std::string keymapAction, std::string lircName = {})
      : key(button), action(std::move(keymapAction)), lircButton(std::move(lircName)) {}

  uint8_t key = 0;
  std::string action;  // in keymap words: "VK_UP"
  std::string lircButton;  // the action's name for LIRC's clients, "KEY_UP"; empty: none
  bool operator==(const LearnedBinding&) const = default;
};

// The bindings of the first [keys] section, as a Learn starts from them.
struct IniSection;
std::vector<LearnedBinding> LearnedBindingsOf(const std::vector<IniSection>& sections);

// The text with each learned binding in the first [keys] section: a line of that button takes
// the learned action in its place (the button moves); another button of a learned action loses
// its line; what is left is added after the section's last binding, or in a new [keys] at the
// end. In the same way, where the text has a [buttons] section, a learned button takes its
// action's LIRC name there, another button named so loses its line, and so does a button that
// lost its [keys] line to a learned one. Every other line, comment, section and line end stays
// as it was; lineEnd ends the lines added.
std::string MergeLearned(std::string_view text, const std::vector<LearnedBinding>& learned,
                         std::string_view lineEnd);

#endif
