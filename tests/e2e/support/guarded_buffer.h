// SPDX-License-Identifier: MIT
// GuardedBuffer: bytes that end right at an inaccessible page, so that a read past their end
// faults at once instead of going unnoticed.
//
// Ownership: owns its two pages. Thread affinity: none.
#ifndef QUORLIN_TESTS_E2E_GUARDED_BUFFER_H
#define QUORLIN_TESTS_E2E_GUARDED_BUFFER_H

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

class GuardedBuffer {
 public:
  explicit GuardedBuffer(const std::vector<uint8_t>& bytes) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    page_ = system.dwPageSize;
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * page_, MEM_COMMIT | MEM_RESERVE,
                                               PAGE_READWRITE));
    if (base_ == nullptr || bytes.size() > page_) return;
    DWORD old;
    VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &old);
    data_ = base_ + page_ - bytes.size();
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
  }
  ~GuardedBuffer() {
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
  }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  // Null when the pages could not be had.
  const uint8_t* Data() const { return data_; }

 private:
  DWORD page_ = 0;
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
};

#endif
