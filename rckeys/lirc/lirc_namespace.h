// SPDX-License-Identifier: MIT
// The button names of LIRC's namespace, which LIRC's clients and their configurations expect:
// KEY_POWER, KEY_VOLUMEUP, KEY_1, ... (irrecord --list-namespace). Windows-free.
#ifndef QUORLIN_RCKEYS_LIRC_LIRC_NAMESPACE_H
#define QUORLIN_RCKEYS_LIRC_LIRC_NAMESPACE_H

#include <string_view>

// Exact spelling, upper case as LIRC writes them.
bool IsLircButtonName(std::string_view name);

#endif
