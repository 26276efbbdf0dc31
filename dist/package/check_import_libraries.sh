#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The kit's two import libraries of one architecture. QuorlinPCIRC.lib: exactly one COFF short
# import record per export, each binding the symbol a caller links against to the DLL's export
# name (the import name its name type gives). Both: no name of a symbol or member carries anything
# but the library's own file name (no path of the tree it was made in).
# LLVM 14's llvm-readobj prints no import name (LLVM 19's does), so it is derived from the record's
# name type, as the linker writes it into a host's import table, and must agree where printed.
# Usage: check_import_libraries.sh x86|x64 DIR   (DIR holds QuorlinPCIRC.lib, libQuorlinPCIRC.dll.a)
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: check_import_libraries.sh x86|x64 DIR" >&2; exit 2; }
. "$(dirname "$0")/../../scripts/common"
arch=$1 dir=$2
# Symbol, import name, name type: one row per export.
case $arch in
  x86) expected='__imp__InitRemoteControl@8 InitRemoteControl undecorate
__imp__UnInitRemoteControl@0 UnInitRemoteControl undecorate' ;;
  x64) expected='__imp_InitRemoteControl InitRemoteControl name
__imp_UnInitRemoteControl UnInitRemoteControl name' ;;
  *) echo "check_import_libraries.sh: architecture '$arch', not x86 or x64" >&2; exit 2 ;;
esac

coff=$dir/QuorlinPCIRC.lib
# One line per short import record: DLL, type, name type, import name as printed (or -), symbols.
records=$(llvm-readobj "$coff" | awk '
  function flush() { if (dll != "") print dll, type, nametype, (export == "" ? "-" : export), symbols }
  /^File: / { flush(); dll = ""; type = ""; nametype = ""; export = ""; symbols = ""; file = $2 }
  /^Format: COFF-import-file/ { dll = file }
  /^Type: / { type = $2 }
  /^Name type: / { nametype = $3 }
  /^Export name: / { export = $3 }
  /^Symbol: / { symbols = symbols " " $2 }
  END { flush() }')
if [ -z "$records" ]; then
  fail "$coff holds no short import records"
fi
actual=$(while read -r dll type nametype printed symbols; do
  [ -n "$dll" ] || continue
  imp=""
  for symbol in $symbols; do case $symbol in __imp_*) imp=$symbol ;; esac; done
  public=${imp#__imp_}
  case $nametype in
    name) import=$public ;;
    noprefix) import=${public#[?@_]} ;;
    undecorate) import=${public#[?@_]}; import=${import%%@*} ;;
    *) import="(name type $nametype)" ;;
  esac
  [ "$dll" = QuorlinPCIRC.dll ] || echo "record of $imp names the DLL $dll"
  [ "$type" = code ] || echo "record of $imp is of type $type, not code"
  [ "$printed" = - ] || [ "$printed" = "$import" ] ||
    echo "record of $imp: llvm-readobj prints the import name $printed, its name type gives $import"
  echo "$imp $import $nametype"
done <<<"$records" | LC_ALL=C sort)
if [ "$actual" = "$expected" ]; then
  pass "$arch/QuorlinPCIRC.lib binds $(echo "$expected" | awk '{printf "%s%s -> %s", sep, $1, $2; sep = ", "}')"
else
  fail "$arch/QuorlinPCIRC.lib records (symbol, import name, name type):"
  echo "$actual" | indented
  echo "  expected:"; echo "$expected" | indented
fi

# Symbol names only: llvm-nm heads each archive member's with the member's name and a colon.
symbols() { llvm-nm --format=just-symbols "$@" | grep -vE ':$|^$'; }
# A name made from a path reads like _tmp_..._build_windows_x86_lib_libQuorlinPCIRC_dll_a.
gnu=$dir/libQuorlinPCIRC.dll.a
strays=$( {
  llvm-ar t "$coff" | grep -vx 'QuorlinPCIRC\.dll'
  llvm-ar t "$gnu" | grep -vE '^libQuorlinPCIRC_dll_a_[a-z0-9]+\.o$'
  symbols "$gnu" | grep -i 'dll_a' |
    grep -vxE '_{1,2}head_libQuorlinPCIRC_dll_a|__libQuorlinPCIRC_dll_a_iname'
  symbols "$coff" "$gnu" | grep -E '/|\\'
} 2>&1 | sort -u)
if [ -z "$strays" ] && [ -s "$gnu" ]; then
  pass "$arch import libraries name only their own file"
else
  fail "$arch import libraries carry other names:"; echo "$strays" | indented
fi

[ $failures -eq 0 ]
