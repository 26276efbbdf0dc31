// SPDX-License-Identifier: MIT
// The idle measurement's message pump: dispatches this thread's messages for a time and sleeps in
// between until a message comes or the time is up, so that, unlike the tests' pump
// (message_pump.h), which re-checks its condition every few milliseconds, it costs no processor
// time of its own while nothing arrives.
//
// Thread affinity: the calling thread's queue only.
#ifndef QUORLIN_BENCH_IDLE_PUMP_H
#define QUORLIN_BENCH_IDLE_PUMP_H

#include <windows.h>

// A WM_QUIT ends it early and is posted again, for the caller to see.
void PumpIdleFor(DWORD milliseconds);

#endif
