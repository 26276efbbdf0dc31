// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <limits>

// Validates decimal text and quotes arguments so that the C runtime splits them back unchanged;
// the two functions share no state.
std::optional<uint32_t> ParsePositiveDecimal(const std::string& text) {
  // Ten digits reach at most 9999999999, which fits in 64 bits, so the range check sees the true
  // value.
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value == 0 || value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(value);
}

std::string QuoteCommandLineArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: there the run doubles, plus one to escape the
    // quote.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // Doubled so that a trailing backslash cannot escape the closing quote.
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}
