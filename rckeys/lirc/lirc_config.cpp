// SPDX-License-Identifier: MIT
#include "lirc_config.h"

#include <cstdio>
#include <iterator>
#include <optional>

#include "binding_parser.h"
#include "lirc_namespace.h"

namespace {

// Takes the server's two sections out of the parsed keymap and checks their entries one by one.
// TakeLircSections sorts the sections by name and hands its own to a Reader, which writes into the
// one LircConfigBuild shared by both. A bad entry adds a problem with its line and leaves the
// field as it was, so reading goes on and a single pass reports the faults of the whole file. The
// caller has to look at problems, since config is filled in either way.
std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Plain decimal digits, no sign, no leading zero.
std::optional<unsigned> ParseDecimal(std::string_view text, unsigned low, unsigned high) {
  // Five digits reach 99999 at most, so value cannot overflow. "0" passes, "08" does not.
  if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::optional<std::array<uint8_t, 4>> ParseAddress(std::string_view text) {
  std::array<uint8_t, 4> address = {};
  for (size_t part = 0; part < address.size(); ++part) {
    // The last part takes all that is left: "1.2.3.4.5" ends with "4.5", which ParseDecimal
    // refuses for its dot. "1.2.3" fails earlier, as its third part finds no dot.
    size_t dot = part + 1 < address.size() ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    std::optional<unsigned> value = ParseDecimal(text.substr(0, dot), 0, 255);
    if (!value) return std::nullopt;
    address[part] = static_cast<uint8_t>(*value);
    // The last part has no dot behind it to skip; removing one more character would pass the end
    // of the text.
    text.remove_prefix(dot == text.size() ? dot : dot + 1);
  }
  return address;
}

bool IsLircName(std::string_view text) {
  if (text.empty() || text.size() > kMaxLircName) return false;
  for (char c : text) {
    // A space or control character would break the button line, whose fields are split by spaces.
    // Bytes from 0x80 up fail too: as signed chars they are below the space, as unsigned ones
    // above '~'.
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

std::string Hex(uint8_t key) {
  char text[8];
  std::snprintf(text, sizeof(text), "0x%02X", key);
  return text;
}

class Reader {
 public:
  explicit Reader(LircConfigBuild* build) : build_(*build) {}

  void Problem(int line, std::string message) { build_.problems.push_back({line, std::move(message)}); }

  void ReadSettings(const IniSection& section) {
    LircConfig& config = build_.config;
    constexpr const char* kNames[] = {"enabled", "address", "port", "remote", "clients", "repeat_ms"};
    // For each setting the line it was first seen on; 0 means not yet seen.
    std::array<int, std::size(kNames)> setOn = {};
    for (const IniEntry& entry : section.entries) {
      const std::string name = LowerCase(entry.key);
      // The index found here selects the case in the switch below, so kNames and the case labels
      // must keep the same order.
      size_t which = 0;
      while (which < std::size(kNames) && name != kNames[which]) ++which;
      if (which == std::size(kNames)) {
        Problem(entry.line, Quoted(entry.key) +
                                " is not a setting of [lirc] (enabled, address, port, remote, clients, "
                                "repeat_ms)");
        continue;
      }
      if (setOn[which] != 0) {
        Problem(entry.line, name + " is set twice in [lirc] (first on line " +
                                std::to_string(setOn[which]) + ")");
        continue;
      }
      // Noted before the value is checked, so a second line is reported as a repeat even when the
      // first one was bad.
      setOn[which] = entry.line;
      const std::string& value = entry.value;
      // On a bad value the target is not touched, and the default stays.
      auto number = [&](unsigned low, unsigned high, unsigned* target) {
        if (std::optional<unsigned> parsed = ParseDecimal(value, low, high)) {
          *target = *parsed;
          return;
        }
        Problem(entry.line, name + " is a whole number from " + std::to_string(low) + " to " +
                                std::to_string(high) + ", not " + Quoted(value));
      };
      switch (which) {
        case 0:
          if (value == "0" || value == "1") {
            config.enabled = value == "1";
          } else {
            Problem(entry.line, "enabled is 0 or 1, not " + Quoted(value));
          }
          break;
        case 1:
          if (std::optional<std::array<uint8_t, 4>> address = ParseAddress(value)) {
            config.address = *address;
          } else {
            Problem(entry.line, "address is an IPv4 address such as 127.0.0.1, not " + Quoted(value));
          }
          break;
        case 2: {
          // number writes an unsigned, but port has 16 bits, so the value goes through a local. It
          // starts as the current port, so a refused value puts the same port back.
          unsigned port = config.port;
          number(1, 65535, &port);
          config.port = static_cast<uint16_t>(port);
          break;
        }
        case 3:
          if (IsLircName(value)) {
            config.remote = value;
          } else {
            Problem(entry.line, "remote is a name of 1 to " + std::to_string(kMaxLircName) +
                                    " printable characters without spaces, not " + Quoted(value));
          }
          break;
        case 4:
          number(1, kLircMaxClients, &config.clients);
          break;
        // The case for repeat_ms, the last name. 0 is allowed here, and it turns the counting of
        // repeats off.
        default:
          number(0, kLircMaxRepeatMs, &config.repeatMs);
          break;
      }
    }
  }

  void ReadButtons(const IniSection& section) {
    // Indexed by the parsed byte, so a repeat is found by its value and not by its spelling; 0
    // means not yet named.
    std::array<int, 256> namedOn = {};
    for (const IniEntry& entry : section.entries) {
      std::optional<uint8_t> key = ParseKeyByte(entry.key);
      if (!key) {
        Problem(entry.line, Quoted(entry.key) + " is not a key byte, 0x00 to 0xFF");
        continue;
      }
      if (namedOn[*key] != 0) {
        Problem(entry.line, "key " + Hex(*key) + " is named twice in [buttons] (first on line " +
                                std::to_string(namedOn[*key]) + ")");
        continue;
      }
      namedOn[*key] = entry.line;
      // A refused name leaves the button empty, which means that the key has no name.
      if (!IsLircButtonName(entry.value)) {
        Problem(entry.line, Quoted(entry.value) +
                                " is not a button name of LIRC's namespace, such as KEY_POWER "
                                "(irrecord --list-namespace lists them)");
        continue;
      }
      build_.config.buttons[*key] = entry.value;
    }
  }

 private:
  // A reference, so the build must outlive the Reader.
  LircConfigBuild& build_;
};

}  // namespace

bool IsLoopback(const std::array<uint8_t, 4>& address) { return address[0] == 127; }

std::string FormatAddress(const std::array<uint8_t, 4>& address, uint16_t port) {
  char text[32];
  std::snprintf(text, sizeof(text), "%u.%u.%u.%u:%u", address[0], address[1], address[2], address[3],
                static_cast<unsigned>(port));
  return text;
}

LircConfigBuild TakeLircSections(std::vector<IniSection>* sections) {
  LircConfigBuild build;
  Reader reader(&build);
  int settingsOn = 0, buttonsOn = 0;
  std::vector<IniSection> rest;
  for (IniSection& section : *sections) {
    const std::string name = LowerCase(section.name);
    const bool settings = name == kLircSection;
    if (!settings && name != kButtonsSection) {
      // Sections are moved out one by one, so the caller's vector is whole again only after rest
      // replaces it at the end.
      rest.push_back(std::move(section));
      continue;
    }
    // Bound to the counter of this kind of section, so that one check and one assignment serve
    // both.
    int& first = settings ? settingsOn : buttonsOn;
    if (first != 0) {
      // The second section is dropped whole: its entries are not read, and it does not go to rest,
      // so the keymap does not see it either.
      reader.Problem(section.line, "[" + section.name + "] appears twice (first on line " +
                                       std::to_string(first) + ")");
      continue;
    }
    first = section.line;
    if (settings) {
      reader.ReadSettings(section);
    } else {
      reader.ReadButtons(section);
    }
  }
  *sections = std::move(rest);
  return build;
}
