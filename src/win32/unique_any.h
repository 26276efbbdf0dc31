// SPDX-License-Identifier: MIT
// Owning holders of Win32 resources, in the manner of WIL's unique_any: a holder closes what it
// holds when it is reset or destroyed. Move-only; copying is deleted.
//
// Ownership: a holder owns the one value it holds. With pointer_access::all (handles, modules,
// windows), release() hands it back to the caller, who then closes it, and the address-of forms
// (put, addressof) are for out-parameters of the APIs that create the resource; put closes what
// was held first. With pointer_access::none (lock guards, the apartment) the holder is the only
// one that ever closes its value: it has no release, put or addressof, so nothing can leave a
// lock held or close it early through them.
//
// Threads: a holder is used by one thread at a time. An apartment (unique_apartment.h), a window
// and a lock guard are closed on the thread that made them, so they live on the stack or in an
// object of that thread. Only LockExclusive, LockShared and EnterCritical wait (for their lock);
// closing never waits, but a holder destroyed under the loader lock runs its close there
// (FreeLibrary and DestroyWindow have their own rules about that).
#ifndef QUORLIN_WIN32_UNIQUE_ANY_H
#define QUORLIN_WIN32_UNIQUE_ANY_H

#include <windows.h>

#include <utility>

namespace win32 {

// What a holder hands out besides get(): everything, or nothing that could close or replace its
// value behind its back.
enum class pointer_access { all, none };

// Traits: `type`, `Invalid()` (what an empty holder holds), `IsValid(value)` (whether Close is
// due) and `Close(value)`.
template <typename Traits, pointer_access Access = pointer_access::all>
class unique_any {
 public:
  using pointer = typename Traits::type;

  unique_any() noexcept = default;
  explicit unique_any(pointer value) noexcept : value_(value) {}
  unique_any(unique_any&& other) noexcept : value_(std::exchange(other.value_, Traits::Invalid())) {}
  unique_any& operator=(unique_any&& other) noexcept {
    if (this != &other) reset(std::exchange(other.value_, Traits::Invalid()));
    return *this;
  }
  ~unique_any() { reset(); }
  unique_any(const unique_any&) = delete;
  unique_any& operator=(const unique_any&) = delete;

  pointer get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return Traits::IsValid(value_); }
  // Closes what was held, if anything, and holds `value`.
  void reset(pointer value = Traits::Invalid()) noexcept {
    const pointer old = value_;
    value_ = value;
    if (Traits::IsValid(old)) Traits::Close(old);
  }
  // Exchanges the values; nothing is closed.
  void swap(unique_any& other) noexcept { std::swap(value_, other.value_); }
  friend void swap(unique_any& a, unique_any& b) noexcept { a.swap(b); }

  // The caller owns the value from now on; the holder is empty.
  pointer release() noexcept
    requires(Access == pointer_access::all)
  {
    return std::exchange(value_, Traits::Invalid());
  }
  // For an out-parameter: closes what was held first.
  pointer* put() noexcept
    requires(Access == pointer_access::all)
  {
    reset();
    return &value_;
  }
  // For an out-parameter that the callee may leave as it is: closes nothing.
  pointer* addressof() noexcept
    requires(Access == pointer_access::all)
  {
    return &value_;
  }

 private:
  pointer value_ = Traits::Invalid();
};

// A value type whose empty value is one constant, closed by one function.
template <typename T, void (*CloseFunction)(T), T (*InvalidFunction)()>
struct value_traits {
  using type = T;
  static T Invalid() noexcept { return InvalidFunction(); }
  static bool IsValid(T value) noexcept { return value != InvalidFunction(); }
  static void Close(T value) noexcept { CloseFunction(value); }
};

namespace details {

inline HANDLE NullHandle() noexcept { return nullptr; }
inline HANDLE InvalidHandle() noexcept { return INVALID_HANDLE_VALUE; }
inline void CloseKernelHandle(HANDLE handle) noexcept { CloseHandle(handle); }
inline HMODULE NullModule() noexcept { return nullptr; }
inline void ReleaseModule(HMODULE module) noexcept { FreeLibrary(module); }
inline HWND NullWindow() noexcept { return nullptr; }
inline void DestroyOwnedWindow(HWND window) noexcept { DestroyWindow(window); }
inline SRWLOCK* NullSrwLock() noexcept { return nullptr; }
inline void ReleaseExclusive(SRWLOCK* lock) noexcept { ReleaseSRWLockExclusive(lock); }
inline void ReleaseShared(SRWLOCK* lock) noexcept { ReleaseSRWLockShared(lock); }
inline CRITICAL_SECTION* NullCriticalSection() noexcept { return nullptr; }
inline void LeaveCritical(CRITICAL_SECTION* lock) noexcept { LeaveCriticalSection(lock); }

}  // namespace details

// A kernel handle whose empty value is null: events, threads, mutexes, processes.
using unique_handle = unique_any<value_traits<HANDLE, details::CloseKernelHandle, details::NullHandle>>;
// A kernel handle whose empty value is INVALID_HANDLE_VALUE: CreateFile and its kin.
using unique_hfile = unique_any<value_traits<HANDLE, details::CloseKernelHandle, details::InvalidHandle>>;
// A reference on a loaded module, freed with FreeLibrary.
using unique_hmodule = unique_any<value_traits<HMODULE, details::ReleaseModule, details::NullModule>>;
// A window destroyed with DestroyWindow; only its own thread may hold it.
using unique_hwnd = unique_any<value_traits<HWND, details::DestroyOwnedWindow, details::NullWindow>>;

// An SRW lock held exclusively or shared, and a critical section entered, until the guard goes.
using srwlock_exclusive_guard =
    unique_any<value_traits<SRWLOCK*, details::ReleaseExclusive, details::NullSrwLock>, pointer_access::none>;
using srwlock_shared_guard =
    unique_any<value_traits<SRWLOCK*, details::ReleaseShared, details::NullSrwLock>, pointer_access::none>;
using critical_section_guard =
    unique_any<value_traits<CRITICAL_SECTION*, details::LeaveCritical, details::NullCriticalSection>,
               pointer_access::none>;

[[nodiscard]] inline srwlock_exclusive_guard LockExclusive(SRWLOCK* lock) noexcept {
  AcquireSRWLockExclusive(lock);
  return srwlock_exclusive_guard(lock);
}

[[nodiscard]] inline srwlock_shared_guard LockShared(SRWLOCK* lock) noexcept {
  AcquireSRWLockShared(lock);
  return srwlock_shared_guard(lock);
}

[[nodiscard]] inline critical_section_guard EnterCritical(CRITICAL_SECTION* lock) noexcept {
  EnterCriticalSection(lock);
  return critical_section_guard(lock);
}

}  // namespace win32

#endif
