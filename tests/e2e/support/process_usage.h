// SPDX-License-Identifier: MIT
// What the process uses beyond kernel handles and windows (process_resources.h): processor time,
// committed private memory and the bytes its heaps hand out.
#ifndef QUORLIN_TESTS_E2E_PROCESS_USAGE_H
#define QUORLIN_TESTS_E2E_PROCESS_USAGE_H

#include <windows.h>

#include <cstdint>
#include <string>

// User plus kernel time of the whole process, every thread of it, in 100 ns units; 0 when the
// system answers nothing. Wine 8 counts it in the host's clock ticks, 10 ms each.
uint64_t ProcessCpuTime();

// Private memory of the process in bytes, from GetProcessMemoryInfo: PrivateUsage, or where that
// is 0, PagefileUsage, which Windows counts alike and Wine 8 fills with the process's resident
// anonymous memory and swap. 0 when the system answers nothing.
uint64_t ProcessPrivateBytes();
// Which of the two ProcessPrivateBytes reports.
const char* ProcessPrivateBytesSource();

// Bytes in busy blocks of every heap of the process, walked with HeapWalk: what is allocated now,
// independent of how the heaps commit pages. 0 when the heaps cannot be walked.
uint64_t HeapBytesInUse();

// The size of a file in bytes, 0 when it cannot be read.
uint64_t FileBytes(const std::wstring& path);

#endif
