#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Windows Installer package of one architecture from a built tree of that
# architecture: the tree's kit binaries, stripped, with the package's README and the licence.
# Usage: make_msi.sh x86|x64 BUILD_TREE PACKAGE_VERSION README LICENSE OUT.msi
#   PACKAGE_VERSION is the package's own MAJOR.MINOR.BUILD (at most 255.255.65535).
set -euo pipefail
usage="usage: make_msi.sh x86|x64 BUILD_TREE PACKAGE_VERSION README LICENSE OUT.msi"
[ $# -eq 6 ] || { echo "$usage" >&2; exit 2; }
arch=$1 tree=$2 version=$3 readme=$4 license=$5 out=$(realpath -m -- "$6")
here=$(cd "$(dirname "$0")" && pwd)
case $arch in x86 | x64) ;; *) echo "make_msi.sh: architecture '$arch', not x86 or x64" >&2; exit 2 ;; esac
[[ $version =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -le 255 ] &&
  [ "${BASH_REMATCH[2]}" -le 255 ] && [ "${BASH_REMATCH[3]}" -le 65535 ] ||
  { echo "make_msi.sh: package version '$version' is not MAJOR.MINOR.BUILD within 255.255.65535" >&2; exit 2; }

stage=$out.files
rm -rf "$stage"
cmake --install "$tree" --component QuorlinSdkBinaries --prefix "$stage" --strip >/dev/null
cp "$readme" "$stage/README.txt"
cp "$license" "$stage/LICENSE.txt"
rm -f "$out"
# wixl takes sources relative to the current folder only.
(cd "$stage" && wixl -a "$arch" -D Arch="$arch" -D Version="$version" -o "$out" "$here/QuorlinPCIRC.wxs")
rm -rf "$stage"
