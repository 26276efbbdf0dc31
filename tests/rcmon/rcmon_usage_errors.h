// SPDX-License-Identifier: MIT
// Command lines rcmon must refuse, and what its message must name: rows for the parser's test and
// for the program's exit status.
#ifndef QUORLIN_TESTS_RCMON_USAGE_ERRORS_H
#define QUORLIN_TESTS_RCMON_USAGE_ERRORS_H

#include <string>
#include <vector>

#include "options.h"

// A command line, without the program name.
using Arguments = std::vector<std::string>;

struct UsageErrorCase {
  const char* name;
  Arguments arguments;
  const char* names;  // what the message must name
};

inline const UsageErrorCase kUsageErrors[] = {
    {"CountWithoutValue", {"--count"}, "--count"},
    {"CountZero", {"--count", "0"}, "--count"},
    {"CountNegative", {"--count", "-1"}, "--count"},
    {"CountNotANumber", {"--count", "five"}, "five"},
    {"CountTooBig", {"--count", "4294967296"}, "--count"},
    {"CountWithSpace", {"--count", " 5"}, "--count"},
    {"TimeoutFraction", {"--timeout", "1.5"}, "--timeout"},
    {"TimeoutEmpty", {"--timeout="}, "--timeout"},
    {"CountTwice", {"--count", "2", "--count", "3"}, "--count"},
    {"ScriptTwice", {"--script", "a", "--script", "b"}, "--script"},
    {"ScriptEmpty", {"--script="}, "--script"},
    {"UnknownOption", {"--verbose"}, "--verbose"},
    {"StrayArgument", {"keys.rcsim"}, "keys.rcsim"},
    {"HelpWithValue", {"--help=yes"}, "--help"},
    {"CheckWithValue", {"--check=yes"}, "--check"},
    {"CheckAndRaw", {"--check", "--raw"}, "--raw"},
    {"ReportAndCheck", {"--report", "r.txt", "--check"}, "--check"},
    {"ReportTwice", {"--report", "a.txt", "--report", "b.txt"}, "--report"},
    {"ReportEmpty", {"--report="}, "--report"},
    {"ReportWithoutFile", {"--report"}, "--report"},
};

#endif
