// SPDX-License-Identifier: MIT
#include "module_lock.h"

namespace {

// Counts references on this module in one interlocked counter, whose address also serves to find
// the module's handle.
LONG g_moduleReferences = 0;

}  // namespace

void ModuleAddRef() { InterlockedIncrement(&g_moduleReferences); }

void ModuleRelease() { InterlockedDecrement(&g_moduleReferences); }

HRESULT ModuleCanUnloadNow() {
  // Exchanging 0 for 0 reads the counter atomically without changing it.
  return InterlockedCompareExchange(&g_moduleReferences, 0, 0) == 0 ? S_OK : S_FALSE;
}

HMODULE ThisModule() {
  HMODULE module = nullptr;
  // No reference is added, so callers must not free the handle.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&g_moduleReferences), &module);
  return module;
}
