// SPDX-License-Identifier: MIT
// Where the simulator's script comes from: the file that the environment variable
// QUORLIN_RCSIM_SCRIPT names, else the built-in demo script. Read anew at each call, so a test or
// rcmon may change the variable between graphs.
#ifndef QUORLIN_FILTERS_RCSIM_SCRIPT_SOURCE_H
#define QUORLIN_FILTERS_RCSIM_SCRIPT_SOURCE_H

#include "rcsim_script.h"

RcSimScript LoadConfiguredScript();

#endif
