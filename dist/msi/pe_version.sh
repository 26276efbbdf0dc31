#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the file version of a PE file's version resource, MAJOR.MINOR.BUILD.REVISION as
# Windows Installer's File table holds it, from its VS_FIXEDFILEINFO; nothing when it has none.
# Usage: pe_version.sh FILE
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: pe_version.sh FILE" >&2; exit 2; }
# The structure starts with its signature, 0xFEEF04BD; dwFileVersionMS and LS follow the
# signature and dwStrucVersion, each a pair of little-endian 16-bit words, low word first.
offset=$(LC_ALL=C grep -obUaP '\xbd\x04\xef\xfe' -- "$1" | head -n 1 | cut -d: -f1) || true
[ -n "$offset" ] || exit 0
read -r minor major revision build < <(od -An -tu2 -j $((offset + 8)) -N 8 -- "$1")
echo "$major.$minor.$build.$revision"
