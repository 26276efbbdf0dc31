// SPDX-License-Identifier: MIT
// Command-line pieces every host program shares. Windows-free.
#ifndef QUORLIN_HOST_COMMAND_LINE_H
#define QUORLIN_HOST_COMMAND_LINE_H

#include <cstdint>
#include <optional>
#include <string>

// Strict decimal in [1, UINT32_MAX]: no sign, no spaces, no trailing characters.
std::optional<uint32_t> ParsePositiveDecimal(const std::string& text);

// Quotes one argument the way the C runtime splits a command line; plain words stay as they are.
std::string QuoteCommandLineArgument(const std::string& argument);

#endif
