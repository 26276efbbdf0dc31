// SPDX-License-Identifier: MIT
// The module's own allocation functions. The library throws no C++ exception and is built
// without them; with these in place the toolchain's exception runtime stays out of the DLL.
// That runtime would register the module's unwind tables at load through the thread library,
// which keeps a record of the loading thread (a thread and an event handle) that FreeLibrary
// never releases, so every load and unload would leak two handles.
#include <cstdlib>
#include <new>

void* operator new(std::size_t size) {
  void* memory = std::malloc(size != 0 ? size : 1);
  if (memory == nullptr) std::abort();  // no exceptions here: allocate with std::nothrow
  return memory;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size != 0 ? size : 1);
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
