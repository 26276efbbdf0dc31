# SPDX-License-Identifier: MIT
# CMake driving clang in MSVC mode for Windows, linking with lld-link at its defaults (x86 keeps
# /SAFESEH): the stand-in for Visual C++ in the kit's test. mingw-w64's headers stand in for the
# Windows SDK's; in MSVC mode they need the architecture macro and a GNU C version, and
# __USE_MINGW_ANSI_STDIO=0 leaves printf to the C runtime. QUORLIN_MSVC_RUNTIME stands in for the
# SDK's import libraries and the C runtime: a folder holding crt_start.obj and the system import
# libraries that system_libs.sh made, msvcrt.lib among them. Release builds only: a Debug build
# asks for msvcrtd.lib.
# Usage: cmake -DCMAKE_TOOLCHAIN_FILE=clang-msvc.cmake -DCMAKE_BUILD_TYPE=Release
#   -DQUORLIN_MSVC_TARGET=i686-pc-windows-msvc|x86_64-pc-windows-msvc -DQUORLIN_MSVC_RUNTIME=<folder>
set(CMAKE_SYSTEM_NAME Windows)
if(QUORLIN_MSVC_TARGET MATCHES "^i686-")
  set(CMAKE_SYSTEM_PROCESSOR X86)
  set(quorlin_arch_macro _X86_)
elseif(QUORLIN_MSVC_TARGET MATCHES "^x86_64-")
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
  set(quorlin_arch_macro _AMD64_)
else()
  message(FATAL_ERROR "QUORLIN_MSVC_TARGET is '${QUORLIN_MSVC_TARGET}', not i686-pc-windows-msvc or x86_64-pc-windows-msvc")
endif()
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${QUORLIN_MSVC_TARGET})
set(CMAKE_C_FLAGS_INIT "-D${quorlin_arch_macro} -fgnuc-version=4.2.1 -D__USE_MINGW_ANSI_STDIO=0 -isystem /usr/share/mingw-w64/include")
# Both go to the command line as they are: the folder is quoted for a path with spaces.
set(CMAKE_EXE_LINKER_FLAGS_INIT "\"-L${QUORLIN_MSVC_RUNTIME}\"")
set(CMAKE_C_STANDARD_LIBRARIES "\"${QUORLIN_MSVC_RUNTIME}/crt_start.obj\" -lkernel32 -luser32 -lmsvcrt"
  CACHE STRING "Libraries every program links")
# Without the runtime's own libraries no test program would link; compiling proves the compiler.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUORLIN_MSVC_TARGET QUORLIN_MSVC_RUNTIME)
