#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/rcmon as a user runs it from a Unix shell: Unix paths in its options, rcmon's exit
# status passed back, and nothing of Wine's on the terminal.
# Usage: rcmon_script_test.sh BUILD_DIR   (built, with the filters' test fixture in place)
set -uo pipefail
build=${1:?usage: rcmon_script_test.sh BUILD_DIR}
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
. "$scripts/common"
rcmon=$scripts/rcmon
export QUORLIN_BUILD_DIR=$build QUORLIN_RCMON_NO_BUILD=1
unset QUORLIN_WINEDEBUG
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# expect NAME STATUS STDOUT STDERR_PATTERN -- ARGS...: one run, at most 30 s.
expect() {
  local name=$1 status=$2 out=$3 err=$4
  shift 5
  timeout 30 "$rcmon" "$@" >"$work/out" 2>"$work/err"
  local got=$?
  local ok=1
  [ "$got" -eq "$status" ] || ok=0
  [ "$(cat "$work/out")" = "$out" ] || ok=0
  if [ -z "$err" ]; then [ ! -s "$work/err" ] || ok=0; else grep -qE -- "$err" "$work/err" || ok=0; fi
  if [ $ok -eq 1 ]; then
    pass "$name"
  else
    fail "$name: status $got (expected $status)"
    show_output "$work/out" "$work/err"
  fi
}

mkdir -p "$work/with space"
printf 'code 0xA55A3CC3\ncode 0x00FF01FE\n' >"$work/with space/two.rcsim"
printf '# ok\ncode 0x00FF01FE\nkey 5\n' >"$work/bad.rcsim"

expect "absolute path with a space" 0 $'key 0x3C\nkey 0x01' "" -- \
  --script "$work/with space/two.rcsim" --count 2 --timeout 20
(cd "$work/with space" && expect "relative path, --script=, timeout before the count" 1 \
  $'key 0x3C\nkey 0x01' "" -- --script=two.rcsim --count 3 --timeout 2)
expect "script error names the file and line" 2 "" 'bad\.rcsim:3: ' -- --script "$work/bad.rcsim"
expect "usage error" 2 "" '^rcmon: --count needs a whole number' -- --count x
expect "missing library" 3 "" 'cannot load Z:\\nonexistent\\QuorlinPCIRC\.dll' -- \
  --dll /nonexistent/QuorlinPCIRC.dll --timeout 2

[ $failures -eq 0 ]
