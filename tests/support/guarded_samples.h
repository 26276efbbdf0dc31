// SPDX-License-Identifier: MIT
// A copy of a sample buffer in a heap block of exactly its size, whose bytes from `readable` on
// are unreadable under AddressSanitizer. A decoder that reads past the end of the buffer, or
// further than it needs, then stops with a report naming the read. Without AddressSanitizer it
// is a plain copy.
#ifndef QUORLIN_TESTS_GUARDED_SAMPLES_H
#define QUORLIN_TESTS_GUARDED_SAMPLES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

class GuardedSamples {
 public:
  // The block comes from new[], which AddressSanitizer aligns to its 8-byte granule, so a
  // guard that starts inside a granule and runs to the block's end is exact.
  GuardedSamples(const uint8_t* bytes, size_t size, size_t readable)
      : size_(size), readable_(readable < size ? readable : size),
        block_(new uint8_t[size > 0 ? size : 1]) {
    if (size_ > 0) std::memcpy(block_.get(), bytes, size_);
    ASAN_POISON_MEMORY_REGION(block_.get() + readable_, size_ - readable_);
  }
  ~GuardedSamples() { ASAN_UNPOISON_MEMORY_REGION(block_.get() + readable_, size_ - readable_); }

  GuardedSamples(const GuardedSamples&) = delete;
  GuardedSamples& operator=(const GuardedSamples&) = delete;

  const uint8_t* data() const { return block_.get(); }
  size_t size() const { return size_; }

 private:
  size_t size_;
  size_t readable_;
  std::unique_ptr<uint8_t[]> block_;
};

#endif
