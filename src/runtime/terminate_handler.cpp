// SPDX-License-Identifier: MIT
// The terminate handler of every binary built with libstdc++ for Windows, in place of its verbose
// one, which links the C++ name demangler into each binary, and which names the exception by
// rethrowing it, so that a DLL built without exceptions would link the exception runtime. This
// one references nothing of the C++ runtime: it says so on stderr and aborts.
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  std::fputs("terminate called\n", stderr);
  std::abort();
}

}  // namespace __gnu_cxx
