// SPDX-License-Identifier: MIT
// libstdc++'s failure paths, for a program that catches no exception: each says what failed on
// stderr and aborts, which is where an uncaught exception would end too (in the terminate
// handler). libstdc++'s own throw the standard exceptions, which links their classes and the
// copy-on-write strings they carry into the program, about 90 KiB of it. Only for programs that
// never catch: a catch of std::bad_alloc or of std::system_error would no longer be reached.
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

}  // namespace

namespace std {

// Every function of libstdc++'s functexcept object, so that the linker never takes that object,
// and std::thread's failure.
void __throw_bad_exception() { Fail("bad exception"); }
void __throw_bad_alloc() { Fail("out of memory"); }
void __throw_bad_array_new_length() { Fail("bad array new length"); }
void __throw_bad_cast() { Fail("bad cast"); }
void __throw_bad_typeid() { Fail("bad typeid"); }
void __throw_logic_error(const char* what) { Fail(what); }
void __throw_domain_error(const char* what) { Fail(what); }
void __throw_invalid_argument(const char* what) { Fail(what); }
void __throw_length_error(const char* what) { Fail(what); }
void __throw_out_of_range(const char* what) { Fail(what); }
void __throw_out_of_range_fmt(const char* format, ...) { Fail(format); }
void __throw_runtime_error(const char* what) { Fail(what); }
void __throw_range_error(const char* what) { Fail(what); }
void __throw_overflow_error(const char* what) { Fail(what); }
void __throw_underflow_error(const char* what) { Fail(what); }
void __throw_system_error(int) { Fail("system error"); }

}  // namespace std
