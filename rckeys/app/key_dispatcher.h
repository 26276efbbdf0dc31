// SPDX-License-Identifier: MIT
// KeyDispatcher: turns each key byte into its keymap action for the program in the foreground,
// and performs it or, in a dry run, only prints it: "key 0x20 -> ctrl+VK_UP (vlc.exe)", with
// " + lirc KEY_CHANNELUP" after it when the key's button went to the LIRC clients.
//
// Ownership: borrows the streams and the keymap, which must outlive it or be replaced first.
// Thread affinity: the thread that receives WM_REMOTE_KEY.
#ifndef QUORLIN_RCKEYS_APP_KEY_DISPATCHER_H
#define QUORLIN_RCKEYS_APP_KEY_DISPATCHER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "action.h"
#include "keymap.h"

enum class DispatchMode { kSend, kPrint };

// The line for one key; program empty when no program is in the foreground.
std::string FormatKeyLine(uint8_t key, const Action& action, const std::string& program,
                          std::string_view button = {});

class KeyDispatcher {
 public:
  // lines takes each key's line (always in kPrint; in kSend when not null), errors what failed;
  // either may be null.
  KeyDispatcher(DispatchMode mode, std::FILE* lines, std::FILE* errors);
  KeyDispatcher(const KeyDispatcher&) = delete;
  KeyDispatcher& operator=(const KeyDispatcher&) = delete;

  // Null while the keymap file has problems: then no key is sent.
  void UseKeymap(const Keymap* keymap) { keymap_ = keymap; }
  // button: the name the LIRC clients got for it, if any.
  void Dispatch(uint8_t key, std::string_view button = {});

 private:
  void Perform(uint8_t key, const Action& action);

  DispatchMode mode_;
  std::FILE* lines_;
  std::FILE* errors_;
  const Keymap* keymap_ = nullptr;
};

#endif
