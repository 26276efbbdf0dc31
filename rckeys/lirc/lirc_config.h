// SPDX-License-Identifier: MIT
// The keymap's two sections for rckeys' LIRC server. Windows-free.
//
//   [lirc]      enabled=0|1, address=IPv4 (127.0.0.1), port=1..65535 (8765), remote=NAME
//               (quorlin), clients=1..60 (16), repeat_ms=0..10000 (250)
//   [buttons]   KEY=BUTTON: a key byte, 0x00 to 0xFF, and its name in LIRC's namespace,
//               KEY_POWER; a key byte without a name sends no line
#ifndef QUORLIN_RCKEYS_LIRC_LIRC_CONFIG_H
#define QUORLIN_RCKEYS_LIRC_LIRC_CONFIG_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ini_index.h"

constexpr char kLircSection[] = "lirc";
constexpr char kButtonsSection[] = "buttons";

constexpr uint16_t kLircDefaultPort = 8765;
constexpr unsigned kLircDefaultClients = 16;
constexpr unsigned kLircMaxClients = 60;
constexpr unsigned kLircDefaultRepeatMs = 250;
constexpr unsigned kLircMaxRepeatMs = 10000;
constexpr size_t kMaxLircName = 64;

struct LircConfig {
  bool enabled = false;
  std::array<uint8_t, 4> address = {127, 0, 0, 1};
  uint16_t port = kLircDefaultPort;
  std::string remote = "quorlin";
  unsigned clients = kLircDefaultClients;
  unsigned repeatMs = kLircDefaultRepeatMs;
  std::array<std::string, 256> buttons;  // by key byte; empty: no name

  bool operator==(const LircConfig&) const = default;
};

// 127.0.0.0/8: the server is then open to this computer's programs only.
bool IsLoopback(const std::array<uint8_t, 4>& address);
std::string FormatAddress(const std::array<uint8_t, 4>& address, uint16_t port);

struct LircConfigBuild {
  LircConfig config;
  std::vector<KeymapProblem> problems;  // each names its line
};

// Takes [lirc] and [buttons] (any case) out of sections and reads them; the other sections
// stay, in order, for the keymap. Sections absent: the defaults, the server off.
LircConfigBuild TakeLircSections(std::vector<IniSection>* sections);

#endif
