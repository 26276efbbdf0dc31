#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The SDK package as a host developer takes it, for one architecture: unpacked, each binary of
# that architecture, its import libraries' records, the README's host built each way the README
# names (mingw-w64 GCC; Clang in MSVC mode with lld-link, directly and through find_package; GCC
# through find_package), each host's imports checked against the DLL's exports, then the
# package's filters registered in a fresh Wine prefix of it and the package's rcmon and every
# host showing the keys of a short simulator script, and rckeys' dry run the kit's own script.
# Usage: check_package.sh ZIP x86|x64 C_COMPILER OBJDUMP TOOLCHAIN_FILE WORK_DIR
#   (the mingw-w64 tools and CMake toolchain file of that architecture)
set -uo pipefail
usage="usage: check_package.sh ZIP x86|x64 C_COMPILER OBJDUMP TOOLCHAIN_FILE WORK_DIR"
[ $# -eq 6 ] || { echo "$usage" >&2; exit 2; }
zip=$1 arch=$2 cc=$3 objdump=$4 mingw_toolchain=$5 work=$6
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
. "$scripts/common"
case $arch in
  x86) export QUORLIN_WINE_ARCH=win32; format=pei-i386; msvc_target=i686-pc-windows-msvc ;;
  x64) export QUORLIN_WINE_ARCH=win64; format=pei-x86-64; msvc_target=x86_64-pc-windows-msvc ;;
  *) echo "check_package.sh: architecture '$arch', not x86 or x64" >&2; exit 2 ;;
esac
unset QUORLIN_WINEDEBUG

rm -rf "$work"
mkdir -p "$work"
unzip -q "$zip" -d "$work/unpacked" || { echo "FAIL cannot unpack $zip"; exit 1; }
top=("$work"/unpacked/*)
[ ${#top[@]} -eq 1 ] && [ -d "${top[0]}" ] || { echo "FAIL $zip holds more than one folder"; exit 1; }
sdk=${top[0]}
bin=$sdk/$arch

# What the kit holds: the files both architectures share, and each architecture's binaries.
common_files=(LICENSE QuorlinPCIRC.def QuorlinPCIRCConfig.cmake QuorlinPCIRCConfigVersion.cmake README.md
  include/QuorlinPCIRC.h try-rckeys.rcsim)
arch_files=(QuorlinDump.dll QuorlinPCIRC.dll QuorlinPCIRC.lib QuorlinRcSim.dll libQuorlinPCIRC.dll.a
  rcmon.exe rckeys.exe rckeys.ini)
expected=$( { printf '%s\n' "${common_files[@]}"; for a in x64 x86; do printf "$a/%s\n" "${arch_files[@]}"; done; } |
  LC_ALL=C sort)
contents=$(cd "$sdk" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$contents" = "$expected" ]; then pass "contents"; else fail "contents:"; echo "$contents" | indented; fi

for file in "${arch_files[@]}"; do
  case $file in *.dll | *.exe) ;; *) continue ;; esac
  if "$objdump" -f "$bin/$file" 2>/dev/null | grep -q "file format $format\$"; then
    pass "$arch/$file is $format"
  else
    fail "$arch/$file is not $format"
  fi
done

# Three keys; the host ends at the last one, the Power key.
cat >"$work/keys.rcsim" <<'EOF'
code 0x00FF01FE
wait 300
code 0x00FF20DF
wait 300
code 0x00FF0CF3
EOF
keys=$'key 0x01\nkey 0x20\nkey 0x0C'

if "$here/check_import_libraries.sh" "$arch" "$bin"; then :; else fail "$arch import libraries"; fi

# The README's host and its CMake project, as a host developer builds them from the package.
markdown_block "$sdk/README.md" "## A host in C" c >"$work/host.c"
mkdir -p "$work/consumer"
cp "$work/host.c" "$work/consumer/"
markdown_block "$sdk/README.md" "### CMake" cmake >"$work/consumer/CMakeLists.txt"
[ -s "$work/host.c" ] || fail "no host in the README"
[ -s "$work/consumer/CMakeLists.txt" ] || fail "no CMake project in the README"
# Each host built, by name, and where it runs; the CMake ones run beside the DLL their build copied.
hosts=()
built() {  # built NAME EXE LOG: the build's status in $?
  local status=$? name=$1 exe=$2 log=$3
  if [ $status -eq 0 ] && [ -f "$exe" ]; then
    pass "$name builds"; hosts+=("$name=$exe")
  else
    fail "$name does not build:"; indented "$log"
  fi
}

"$cc" -std=c11 -Wall -Wextra -Werror -I"$sdk/include" "$work/host.c" -L"$bin" -lQuorlinPCIRC \
  -lole32 -o "$bin/host-mingw.exe" >"$work/host-mingw.log" 2>&1
built "host (mingw-w64 GCC, $arch/libQuorlinPCIRC.dll.a)" "$bin/host-mingw.exe" "$work/host-mingw.log"

mingw_lib=$(dirname "$("$cc" -print-file-name=libkernel32.a)")
runtime=$work/msvc-runtime
"$here/msvc/build_host.sh" "$arch" "$work/host.c" "$sdk/include" "$bin/QuorlinPCIRC.lib" "$mingw_lib" \
  "$runtime" "$bin/host-msvc.exe" >"$work/host-msvc.log" 2>&1
built "host ($msvc_target clang, lld-link, $arch/QuorlinPCIRC.lib)" "$bin/host-msvc.exe" \
  "$work/host-msvc.log"

cmake_host() {  # cmake_host NAME BUILD_DIR CMAKE_ARGS...
  local name=$1 build=$2; shift 2
  { cmake -S "$work/consumer" -B "$build" -DCMAKE_BUILD_TYPE=Release "$@" &&
    cmake --build "$build"; } >"$build.log" 2>&1
  built "$name" "$build/host.exe" "$build.log"
}
cmake_host "CMake host ($msvc_target clang, find_package)" "$work/consumer-msvc" \
  -DCMAKE_TOOLCHAIN_FILE="$here/msvc/clang-msvc.cmake" -DQUORLIN_MSVC_TARGET=$msvc_target \
  -DQUORLIN_MSVC_RUNTIME="$runtime" -DCMAKE_PREFIX_PATH="$sdk"
cmake_host "CMake host (mingw-w64 GCC, find_package)" "$work/consumer-mingw" \
  -DCMAKE_TOOLCHAIN_FILE="$mingw_toolchain" -DQuorlinPCIRC_DIR="$sdk"
# Each must link the import library of its ABI and architecture.
grep -qF "$bin/QuorlinPCIRC.lib" "$work/consumer-msvc/CMakeFiles/host.dir/linkLibs.rsp" 2>/dev/null ||
  fail "the MSVC-ABI CMake host does not link $arch/QuorlinPCIRC.lib"
grep -rqF "$bin/libQuorlinPCIRC.dll.a" "$work/consumer-mingw/CMakeFiles/host.dir/" 2>/dev/null ||
  fail "the mingw-w64 CMake host does not link $arch/libQuorlinPCIRC.dll.a"

# Windows loads a host whose import the DLL lacks and fails only at the call (Wine then waits in
# its debugger), so only the hosts that pass this check run.
runnable=()
for entry in "${hosts[@]}"; do
  exe=${entry#*=}
  if cmake -DHOST="$exe" -DDLL="$(dirname "$exe")/QuorlinPCIRC.dll" -P "$here/check_host_imports.cmake" \
       >"$work/imports.log" 2>&1; then
    pass "${entry%%=*}: its imports are the DLL's exports"
    runnable+=("$entry")
  else
    fail "${entry%%=*}:"; indented "$work/imports.log"
  fi
done

prefix=$work/wine
run() { timeout 60 "$scripts/wine-run" --prefix "$prefix" "$@"; }
if ! timeout 120 "$scripts/wine-server" start "$prefix"; then
  echo "FAIL cannot start the Wine prefix $prefix"; exit 1
fi
trap 'timeout 60 "$scripts/wine-server" stop "$prefix"' EXIT

if run regsvr32 /s "$(windows_path "$bin/QuorlinDump.dll")" "$(windows_path "$bin/QuorlinRcSim.dll")"; then
  pass "regsvr32 $arch/QuorlinDump.dll $arch/QuorlinRcSim.dll"
else
  fail "regsvr32 of the $arch filters"
fi

run "$bin/rcmon.exe" --script "$(windows_path "$work/keys.rcsim")" --count 3 --timeout 30 \
  >"$work/rcmon.out" 2>"$work/rcmon.err"
status=$?
if [ $status -eq 0 ] && [ "$(cat "$work/rcmon.out")" = "$keys" ] && [ ! -s "$work/rcmon.err" ]; then
  pass "$arch/rcmon.exe shows the keys"
else
  fail "$arch/rcmon.exe: status $status"
  show_output "$work/rcmon.out" "$work/rcmon.err"
fi

# The README's try of rckeys: the kit's rckeys, its default keymap and the kit's script.
run "$bin/rckeys.exe" --dry-run --keymap "$(windows_path "$bin/rckeys.ini")" \
  --script "$(windows_path "$sdk/try-rckeys.rcsim")" --count 6 --timeout 60 >"$work/rckeys.out" 2>"$work/rckeys.err"
status=$?
tried=$'key 0x0C -> none\nkey 0x01 -> 1\nkey 0x20 -> VK_PRIOR\nkey 0x51 -> VK_DOWN\nkey 0x11 -> VK_VOLUME_DOWN\nkey 0x0D -> VK_VOLUME_MUTE'
if [ $status -eq 0 ] && [ "$(sed 's/ (.*//' "$work/rckeys.out")" = "$tried" ]; then
  pass "$arch/rckeys.exe --dry-run shows the kit's script through its keymap"
else
  fail "$arch/rckeys.exe --dry-run: status $status"
  show_output "$work/rckeys.out" "$work/rckeys.err"
fi

for entry in "${runnable[@]}"; do
  name=${entry%%=*} exe=${entry#*=}
  QUORLIN_RCSIM_SCRIPT=$(windows_path "$work/keys.rcsim") run "$exe" >"$work/host.out" 2>"$work/host.err"
  status=$?
  # Its stdout is in text mode: each line ends in CR LF.
  if [ $status -eq 0 ] && [ "$(tr -d '\r' <"$work/host.out")" = "$keys" ]; then
    pass "$name: shows the keys"
  else
    fail "$name: status $status"
    show_output "$work/host.out" "$work/host.err"
  fi
done

echo "$arch: $failures failed"
[ $failures -eq 0 ]
