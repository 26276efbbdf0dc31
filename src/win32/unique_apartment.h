// SPDX-License-Identifier: MIT
// unique_apartment: COM entered on the calling thread (CoInitializeEx) for the holder's lifetime,
// and left with CoUninitialize when that succeeded. result() is CoInitializeEx's: S_OK, S_FALSE
// when the thread was in that apartment already, RPC_E_CHANGED_MODE when it is in the other one
// (then nothing is left at the end). Move-only, and it hands out nothing that could leave COM
// early (pointer_access::none).
//
// Threads: made and destroyed on the same thread, so it lives on that thread's stack or in an
// object of that thread. Destroyed under the loader lock, it runs CoUninitialize there, which has
// its own rules about that.
#ifndef QUORLIN_WIN32_UNIQUE_APARTMENT_H
#define QUORLIN_WIN32_UNIQUE_APARTMENT_H

#include <windows.h>
#include <objbase.h>

#include "unique_any.h"

namespace win32 {

namespace details {

// The apartment holds CoInitializeEx's result; a success is left with CoUninitialize.
struct apartment_traits {
  using type = HRESULT;
  static HRESULT Invalid() noexcept { return CO_E_NOTINITIALIZED; }
  static bool IsValid(HRESULT result) noexcept { return SUCCEEDED(result); }
  static void Close(HRESULT) noexcept { CoUninitialize(); }
};

}  // namespace details

class unique_apartment : public unique_any<details::apartment_traits, pointer_access::none> {
 public:
  explicit unique_apartment(DWORD model) noexcept : unique_any(CoInitializeEx(nullptr, model)) {}
  HRESULT result() const noexcept { return get(); }
};

}  // namespace win32

#endif
