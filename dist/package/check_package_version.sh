#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The packages' version as make dist PACKAGE_VERSION=x.y.z gives it: that version for the run
# that names it, and the release's again for a later run that names none, in the same tree.
# Usage: check_package_version.sh PACKAGE_SOURCE WORK_DIR X86_TREE X64_TREE
set -uo pipefail
[ $# -eq 4 ] || { echo "usage: check_package_version.sh PACKAGE_SOURCE WORK_DIR X86_TREE X64_TREE" >&2; exit 2; }
source=$1 work=$2 x86=$3 x64=$4
root=$(cd "$source/../.." && pwd)
. "$root/scripts/common"
rm -rf "$work"
# The packages a configuration builds, by name, from the build files it writes.
packages() {
  cmake -S "$source" -B "$work" -DQUORLIN_X86_BUILD="$x86" -DQUORLIN_X64_BUILD="$x64" "$@" >"$work.log" 2>&1 ||
    { echo "FAIL cmake $*:"; indented "$work.log"; exit 1; }
  grep -rhoa 'QuorlinPCIRC-[0-9.]*-x[0-9]*\.msi' "$work/CMakeFiles/msi.dir" | sort -u | tr '\n' ' '
}
release=$(packages)
given=$(packages -DQUORLIN_PACKAGE_VERSION=2.3.45)
again=$(packages)
[ "$given" = "QuorlinPCIRC-2.3.45-x64.msi QuorlinPCIRC-2.3.45-x86.msi " ] &&
  pass "the given version: $given" || fail "the given version 2.3.45 builds: $given"
[ -n "$release" ] && [ "$again" = "$release" ] && [ "$again" != "$given" ] &&
  pass "a later run without one builds the release's again: $again" || fail "a later run builds: $again (release: $release)"
rm -rf "$work" "$work.log"
[ "${failures:-0}" -eq 0 ]
