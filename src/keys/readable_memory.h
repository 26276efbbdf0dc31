// SPDX-License-Identifier: MIT
// Whether an address that arrived in a window message may be read as this process's bytes.
#ifndef QUORLIN_KEYS_READABLE_MEMORY_H
#define QUORLIN_KEYS_READABLE_MEMORY_H

#include <cstddef>

// True when every byte of [address, address + size) lies in committed, readable memory of this
// process that is not a guard page. The answer holds only while nothing frees or protects the
// memory meanwhile. Null and a size of 0 are false.
bool IsReadableMemory(const void* address, size_t size);

#endif
