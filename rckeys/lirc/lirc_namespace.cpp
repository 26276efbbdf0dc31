// SPDX-License-Identifier: MIT
#include "lirc_namespace.h"

#include <algorithm>
#include <iterator>

namespace {

// Answers by binary search, so the included names must stay in ascending byte order.
constexpr std::string_view kNames[] = {
#include "lirc_namespace.inc"
};

}  // namespace

bool IsLircButtonName(std::string_view name) {
  return std::binary_search(std::begin(kNames), std::end(kNames), name);
}
