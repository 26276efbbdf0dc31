// SPDX-License-Identifier: MIT
// Counts every operator new in the process, so that a benchmark can show how many allocations
// one operation makes. Linking allocation_counter.cpp replaces the global operator new/delete.
#ifndef QUORLIN_BENCH_ALLOCATION_COUNTER_H
#define QUORLIN_BENCH_ALLOCATION_COUNTER_H

#include <cstdint>

uint64_t AllocationCount();

#endif
