// SPDX-License-Identifier: MIT
// Lifetime accounting of one COM server DLL. Every live object and every
// IClassFactory::LockServer(TRUE) holds a module reference, and DllCanUnloadNow may answer S_OK
// only when none is held. Linked statically into each filter DLL, so each DLL counts its own.
// Thread-safe.
#ifndef QUORLIN_FILTERS_COMMON_MODULE_LOCK_H
#define QUORLIN_FILTERS_COMMON_MODULE_LOCK_H

#include <windows.h>

void ModuleAddRef();
void ModuleRelease();
// S_OK when no object and no server lock is alive, else S_FALSE: DllCanUnloadNow's answer.
HRESULT ModuleCanUnloadNow();
// The DLL (or program) this code is linked into.
HMODULE ThisModule();

// A module reference for the lifetime of the object that holds it as a member.
class ModuleReference {
 public:
  ModuleReference() { ModuleAddRef(); }
  ~ModuleReference() { ModuleRelease(); }
  ModuleReference(const ModuleReference&) = delete;
  ModuleReference& operator=(const ModuleReference&) = delete;
};

#endif
