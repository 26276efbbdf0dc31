// SPDX-License-Identifier: MIT
#include "loader_state.h"

#include <windows.h>
#include <winternl.h>

namespace {

// ntdll exports both on every Windows version since XP, and Wine's does; no SDK header declares
// them.
using IsCriticalSectionLockedByThread = BOOLEAN(NTAPI*)(RTL_CRITICAL_SECTION*);
using DllShutdownInProgress = BOOLEAN(NTAPI*)();

// Where the process environment block keeps the loader lock's address.
#ifdef _WIN64
constexpr size_t kLoaderLockOffset = 0x110;
#else
constexpr size_t kLoaderLockOffset = 0xA0;
#endif

template <typename Function>
Function NtdllFunction(const char* name) {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(ntdll, name)));
}

const BYTE* ProcessEnvironmentBlock() {
// GCC reads mingw-w64's segment-register access in NtCurrentTeb as an array of size 0.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
  return reinterpret_cast<const BYTE*>(NtCurrentTeb()->ProcessEnvironmentBlock);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
}

}  // namespace

bool IsLoaderLockHeldByThisThread() {
  const auto isLocked = NtdllFunction<IsCriticalSectionLockedByThread>("RtlIsCriticalSectionLockedByThread");
  if (isLocked == nullptr) return false;
  const BYTE* peb = ProcessEnvironmentBlock();
  RTL_CRITICAL_SECTION* loaderLock = *reinterpret_cast<RTL_CRITICAL_SECTION* const*>(peb + kLoaderLockOffset);
  return loaderLock != nullptr && isLocked(loaderLock) != FALSE;
}

bool IsProcessEnding() {
  const auto inProgress = NtdllFunction<DllShutdownInProgress>("RtlDllShutdownInProgress");
  return inProgress != nullptr && inProgress() != FALSE;
}
