#!/usr/bin/env bash
# The SDK package as a host developer takes it, for one architecture: unpacked, each binary of
# that architecture, the package's filters registered in a fresh Wine prefix of it, the package's
# rcmon showing the keys of a short simulator script, and the README's host, built from the
# package's header and import library, showing them too.
# Usage: check_package.sh ZIP x86|x64 C_COMPILER OBJDUMP WORK_DIR   (the tools of that architecture)
set -uo pipefail
usage="usage: check_package.sh ZIP x86|x64 C_COMPILER OBJDUMP WORK_DIR"
[ $# -eq 5 ] || { echo "$usage" >&2; exit 2; }
zip=$1 arch=$2 cc=$3 objdump=$4 work=$5
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
case $arch in
  x86) export QUORLIN_WINE_ARCH=win32; format=pei-i386 ;;
  x64) export QUORLIN_WINE_ARCH=win64; format=pei-x86-64 ;;
  *) echo "check_package.sh: architecture '$arch', not x86 or x64" >&2; exit 2 ;;
esac
unset QUORLIN_WINEDEBUG
failures=0
fail() { failures=$((failures + 1)); echo "FAIL $*"; }
pass() { echo "ok   $*"; }
windows_path() { local full; full=$(realpath -m -- "$1"); printf 'Z:%s' "${full//\//\\}"; }

rm -rf "$work"
mkdir -p "$work"
unzip -q "$zip" -d "$work/unpacked" || { echo "FAIL cannot unpack $zip"; exit 1; }
top=("$work"/unpacked/*)
[ ${#top[@]} -eq 1 ] && [ -d "${top[0]}" ] || { echo "FAIL $zip holds more than one folder"; exit 1; }
sdk=${top[0]}
bin=$sdk/$arch

expected="QuorlinPCIRC.def
README.md
include/QuorlinPCIRC.h
x64/QuorlinDump.dll
x64/QuorlinPCIRC.dll
x64/QuorlinRcSim.dll
x64/libQuorlinPCIRC.dll.a
x64/rcmon.exe
x86/QuorlinDump.dll
x86/QuorlinPCIRC.dll
x86/QuorlinRcSim.dll
x86/libQuorlinPCIRC.dll.a
x86/rcmon.exe"
contents=$(cd "$sdk" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$contents" = "$expected" ]; then pass "contents"; else fail "contents:"; echo "$contents" | sed 's/^/    /'; fi

for file in QuorlinPCIRC.dll QuorlinDump.dll QuorlinRcSim.dll rcmon.exe; do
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

# The README's host, as a host developer builds it from the package.
awk '/^## A host in C/ { section = 1 } section && /^```c$/ { code = 1; next }
     code && /^```$/ { exit } code { print }' "$sdk/README.md" >"$work/host.c"
if [ -s "$work/host.c" ] &&
   "$cc" -std=c11 -Wall -Wextra -Werror -I"$sdk/include" "$work/host.c" -L"$bin" -lQuorlinPCIRC \
     -lole32 -o "$work/host.exe" 2>"$work/host-build.log"; then
  pass "the README's host builds against $arch/libQuorlinPCIRC.dll.a"
  cp "$work/host.exe" "$bin/"
else
  fail "the README's host does not build:"; sed 's/^/    /' "$work/host-build.log"
fi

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
  echo "  stdout:"; sed 's/^/    /' "$work/rcmon.out"; echo "  stderr:"; sed 's/^/    /' "$work/rcmon.err"
fi

if [ -f "$bin/host.exe" ]; then
  QUORLIN_RCSIM_SCRIPT=$(windows_path "$work/keys.rcsim") run "$bin/host.exe" \
    >"$work/host.out" 2>"$work/host.err"
  status=$?
  # Its stdout is in text mode: each line ends in CR LF.
  if [ $status -eq 0 ] && [ "$(tr -d '\r' <"$work/host.out")" = "$keys" ]; then
    pass "the README's host shows the keys"
  else
    fail "the README's host: status $status"
    echo "  stdout:"; sed 's/^/    /' "$work/host.out"; echo "  stderr:"; sed 's/^/    /' "$work/host.err"
  fi
fi

echo "$arch: $failures failed"
[ $failures -eq 0 ]
