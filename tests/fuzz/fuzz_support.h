// SPDX-License-Identifier: MIT
// Shared by the fuzz targets: a failed check prints what differed and aborts, which libFuzzer
// reports as a crash and saves the input for replay.
#ifndef QUORLIN_TESTS_FUZZ_SUPPORT_H
#define QUORLIN_TESTS_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define QUORLIN_FUZZ_CHECK(condition, ...)                                          \
  do {                                                                              \
    if (!(condition)) {                                                             \
      std::fprintf(stderr, "%s:%d: check failed: %s\n  ", __FILE__, __LINE__, #condition); \
      std::fprintf(stderr, __VA_ARGS__);                                            \
      std::fputc('\n', stderr);                                                     \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

inline void PrintHex(const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) std::fprintf(stderr, "%02X", bytes[i]);
  std::fputc('\n', stderr);
}

#endif
