#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds a C host as Visual C++ would, with clang in MSVC mode and lld-link at its defaults (x86
# keeps /SAFESEH), against an MSVC import library, ole32.lib and user32.lib; the stand-in C
# runtime (crt_start.c, msvcrt.dll) and system import libraries (system_libs.sh) go to RUNTIME_DIR,
# where the CMake toolchain clang-msvc.cmake finds them too.
# Usage: build_host.sh x86|x64 HOST_C INCLUDE_DIR IMPORT_LIB MINGW_LIB_DIR RUNTIME_DIR OUT_EXE
set -euo pipefail
[ $# -eq 7 ] ||
  { echo "usage: build_host.sh x86|x64 HOST_C INCLUDE_DIR IMPORT_LIB MINGW_LIB_DIR RUNTIME_DIR OUT_EXE" >&2; exit 2; }
arch=$1 host=$2 include=$3 implib=$4 mingw_lib=$5 runtime=$6 out=$7
here=$(cd "$(dirname "$0")" && pwd)
case $arch in
  x86) target=i686-pc-windows-msvc machine=i386 arch_macro=_X86_ ;;
  x64) target=x86_64-pc-windows-msvc machine=i386:x86-64 arch_macro=_AMD64_ ;;
  *) echo "build_host.sh: architecture '$arch', not x86 or x64" >&2; exit 2 ;;
esac
# The flags clang-msvc.cmake gives CMake, for the same headers.
cflags=(--target=$target -D$arch_macro -fgnuc-version=4.2.1 -D__USE_MINGW_ANSI_STDIO=0
  -isystem /usr/share/mingw-w64/include -Wall -Werror)
mkdir -p "$runtime"
obj=${out%.exe}.obj
clang "${cflags[@]}" -I"$include" -c "$host" -o "$obj"
clang "${cflags[@]}" -c "$here/crt_start.c" -o "$runtime/crt_start.obj"
"$here/system_libs.sh" "$machine" "$mingw_lib" "$runtime" "$obj" "$runtime/crt_start.obj"
lld-link /nologo /subsystem:console /out:"$out" /libpath:"$runtime" "$obj" "$runtime/crt_start.obj" \
  "$implib" ole32.lib user32.lib kernel32.lib msvcrt.lib
