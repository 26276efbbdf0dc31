#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Stands in for the Windows SDK's import libraries, which Debian lacks: for each system DLL that
# the objects import from, a COFF import library (DLL.lib) of just what they import, made with
# llvm-dlltool from the names mingw-w64's own import libraries resolve. The x86 ones link under
# /SAFESEH, which mingw-w64's GNU import libraries do not.
# Usage: system_libs.sh i386|i386:x86-64 MINGW_LIB_DIR OUT_DIR OBJECT...
# Names that neither an object nor a DLL below defines are left for the link to report.
set -euo pipefail
[ $# -ge 4 ] || { echo "usage: system_libs.sh i386|i386:x86-64 MINGW_LIB_DIR OUT_DIR OBJECT..." >&2; exit 2; }
machine=$1 mingw_lib=$2 out=$3
shift 3
dlls=(kernel32 user32 ole32 msvcrt)
mkdir -p "$out"
defined=$(llvm-nm --defined-only --format=just-symbols "$@" | sort -u)
wanted=$(llvm-nm --undefined-only --format=just-symbols "$@" | sort -u | comm -23 - <(echo "$defined"))
for dll in "${dlls[@]}"; do
  # What mingw-w64's import library of the DLL defines, thunks and __imp_ pointers alike.
  provided=$(llvm-nm --defined-only --format=just-symbols "$mingw_lib/lib$dll.a" 2>/dev/null | sort -u)
  exports=()
  while read -r symbol; do
    [ -n "$symbol" ] || continue
    thunk=${symbol#__imp_}
    grep -qxF -- "__imp_$thunk" <<<"$provided" || continue
    # x86 C names carry a leading underscore that a .def leaves out.
    name=$thunk
    [ "$machine" = i386 ] && name=${name#_}
    # Only a pointer and no thunk: data.
    if grep -qxF -- "$thunk" <<<"$provided"; then exports+=("$name"); else exports+=("$name DATA"); fi
  done <<<"$wanted"
  [ ${#exports[@]} -gt 0 ] || continue
  { echo "LIBRARY \"$dll.dll\""; echo "EXPORTS"; printf '    %s\n' "${exports[@]}" | sort -u; } >"$out/$dll.def"
  llvm-dlltool -m "$machine" -k -d "$out/$dll.def" -D "$dll.dll" -l "$out/$dll.lib"
done
