// SPDX-License-Identifier: MIT
// libstdc++'s helpers that its own code calls to throw (a string too long, an index out of
// range, a failed allocation, a thread that does not start), for programs that catch nothing.
// libstdc++'s own link the old string ABI's instantiations and the system error categories for
// their exception types: about 90 KiB of rckeys and 80 KiB of rcmon.
// Thrown and uncaught, each exception ends the program in the terminate handler
// (terminate_handler.cpp): these end it there at once, with the same line and the same abort.
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Terminate() {
  std::fputs("terminate called\n", stderr);
  std::abort();
}

}  // namespace

namespace std {

void __throw_bad_cast() { Terminate(); }
void __throw_bad_alloc() { Terminate(); }
void __throw_bad_typeid() { Terminate(); }
void __throw_bad_exception() { Terminate(); }
void __throw_bad_array_new_length() { Terminate(); }
void __throw_logic_error(const char*) { Terminate(); }
void __throw_domain_error(const char*) { Terminate(); }
void __throw_invalid_argument(const char*) { Terminate(); }
void __throw_length_error(const char*) { Terminate(); }
void __throw_out_of_range(const char*) { Terminate(); }
void __throw_out_of_range_fmt(const char*, ...) { Terminate(); }
void __throw_runtime_error(const char*) { Terminate(); }
void __throw_range_error(const char*) { Terminate(); }
void __throw_overflow_error(const char*) { Terminate(); }
void __throw_underflow_error(const char*) { Terminate(); }
void __throw_system_error(int) { Terminate(); }

}  // namespace std
