#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The package test's x86 checks, shown to catch what they are for, on the package's own files:
# - an x86 QuorlinPCIRC.lib made without -k (records that import InitRemoteControl@8, which the
#   DLL does not export) fails the import library check;
# - the MSVC-ABI host links against it all the same, and the host import check rejects the host;
# - the package's GNU import library fails that link: it keeps /SAFESEH.
# Usage: check_checks.sh ZIP C_COMPILER WORK_DIR   (the x86 mingw-w64 C compiler)
set -uo pipefail
[ $# -eq 3 ] || { echo "usage: check_checks.sh ZIP C_COMPILER WORK_DIR" >&2; exit 2; }
zip=$1 cc=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/common"

rm -rf "$work"
mkdir -p "$work/undecorated"
unzip -q "$zip" -d "$work/unpacked" || { echo "FAIL cannot unpack $zip"; exit 1; }
sdk=$(echo "$work"/unpacked/*)
markdown_block "$sdk/README.md" "## A host in C" c >"$work/host.c"
mingw_lib=$(dirname "$("$cc" -print-file-name=libkernel32.a)")

bad=$work/undecorated
llvm-dlltool -m i386 -d "$here/../../res/QuorlinPCIRC.implib.def" -D QuorlinPCIRC.dll -l "$bad/QuorlinPCIRC.lib"
cp "$sdk/x86/libQuorlinPCIRC.dll.a" "$bad/"
if "$here/check_import_libraries.sh" x86 "$bad" >"$work/records.log" 2>&1; then
  fail "the import library check passes a QuorlinPCIRC.lib made without -k:"; indented "$work/records.log"
elif grep -q "InitRemoteControl@8 noprefix" "$work/records.log"; then
  pass "the import library check rejects a QuorlinPCIRC.lib made without -k (import name InitRemoteControl@8)"
else
  fail "the import library check fails a QuorlinPCIRC.lib made without -k, for another reason:"
  indented "$work/records.log"
fi

if "$here/msvc/build_host.sh" x86 "$work/host.c" "$sdk/include" "$bad/QuorlinPCIRC.lib" "$mingw_lib" \
     "$work/runtime" "$work/host-undecorated.exe" >"$work/undecorated.log" 2>&1; then
  if cmake -DHOST="$work/host-undecorated.exe" -DDLL="$sdk/x86/QuorlinPCIRC.dll" \
       -P "$here/check_host_imports.cmake" >"$work/imports.log" 2>&1; then
    fail "the host import check passes a host linked without -k:"; indented "$work/imports.log"
  else
    pass "the host import check rejects the host linked against it"
  fi
else
  fail "the MSVC-ABI host does not link against the library made without -k:"
  indented "$work/undecorated.log"
fi

if "$here/msvc/build_host.sh" x86 "$work/host.c" "$sdk/include" "$sdk/x86/libQuorlinPCIRC.dll.a" \
     "$mingw_lib" "$work/runtime" "$work/host-gnu.exe" >"$work/gnu.log" 2>&1; then
  fail "the MSVC-ABI x86 link accepts the GNU import library: it does not keep /SAFESEH"
elif grep -q "not compatible with SEH" "$work/gnu.log"; then
  pass "the MSVC-ABI x86 link keeps /SAFESEH (it rejects the GNU import library)"
else
  fail "the MSVC-ABI x86 link fails on the GNU import library for another reason:"; indented "$work/gnu.log"
fi

echo "checks: $failures failed"
[ $failures -eq 0 ]
