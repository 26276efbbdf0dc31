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
root=$(cd "$here/../.." && pwd)
case $arch in x86 | x64) ;; *) echo "make_msi.sh: architecture '$arch', not x86 or x64" >&2; exit 2 ;; esac
[[ $version =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -le 255 ] &&
  [ "${BASH_REMATCH[2]}" -le 255 ] && [ "${BASH_REMATCH[3]}" -le 65535 ] ||
  { echo "make_msi.sh: package version '$version' is not MAJOR.MINOR.BUILD within 255.255.65535" >&2; exit 2; }

stage=$out.files
rm -rf "$stage"
cmake --install "$tree" --component QuorlinSdkBinaries --prefix "$stage" --strip >/dev/null
cp "$readme" "$stage/README.txt"
cp "$license" "$stage/LICENSE.txt"
# The icons of Add/Remove Programs and of rcmon's Start menu entry.
cp "$root/rckeys/app/rckeys.ico" "$root/rcmon/rcmon.ico" "$stage/"
rm -f "$out"
# wixl takes sources relative to the current folder only.
(cd "$stage" && wixl -a "$arch" -D Arch="$arch" -D Version="$version" -o "$out" "$here/QuorlinPCIRC.wxs")

# What wixl leaves out, added with msibuild (which replaces a table it imports, so the rows of
# tables that wixl wrote are added with SQL).
# The files' versions, from their version resources: Windows Installer replaces a versioned
# file only with a newer one, and an unversioned one by its date.
sql() { msibuild "$out" -q "$1" || { echo "make_msi.sh: msibuild: $1" >&2; exit 1; }; }
for file in "$stage"/*.exe "$stage"/*.dll; do
  file_version=$("$here/pe_version.sh" "$file")
  [ -n "$file_version" ] || { echo "make_msi.sh: $file has no version resource" >&2; exit 1; }
  sql "UPDATE \`File\` SET \`Version\` = '$file_version', \`Language\` = '1033' WHERE \`File\` = '$(basename "$file")'"
done

# The user interface (ui/*.idt): welcome with the licence, progress, finish with "Start rckeys
# now", repair or remove with a confirmation, cancel, error and files-in-use pages. /qn and /qb
# never show them.
ui=$stage/ui
mkdir "$ui"
cp "$here"/ui/*.idt "$ui/"
# The licence as the welcome page's RTF, on one line as an .idt row needs.
rtf=$(sed -e 's/[\\{}]/\\&/g' "$license" | awk '
  BEGIN { printf "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Tahoma;}}\\fs16 " }
  /^[[:space:]]*$/ { if (text) printf "\\par\\par "; text = 0; next }
  { printf "%s%s", (text ? " " : ""), $0; text = 1 }
  END { printf "\\par}" }')
RTF=$rtf awk '{ at = index($0, "@LICENSE_RTF@"); if (at) $0 = substr($0, 1, at - 1) ENVIRON["RTF"] substr($0, at + 13) } 1' \
  "$here/ui/Control.idt" >"$ui/Control.idt"
for table in "$ui"/*.idt; do
  msibuild "$out" -i "$table" || { echo "make_msi.sh: msibuild cannot import $table" >&2; exit 1; }
done
sql "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('DefaultUIFont', 'DlgFont8')"
sql "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('ErrorDialog', 'ErrorDlg')"
# The pages' places among wixl's standard actions: the end pages at -3 (an error), -2
# (cancelled) and -1 (done); the first page before ExecuteAction at 1300, progress during it.
# The confirmation comes first for msiexec /x, and not again after the maintenance page's.
while IFS='|' read -r action condition sequence; do
  sql "INSERT INTO \`InstallUISequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('$action', '$condition', $sequence)"
done <<'ROWS'
FatalError||-3
UserExit||-2
ExitDlg||-1
WelcomeDlg|NOT Installed|1230
MaintenanceDlg|Installed AND NOT REMOVE|1250
ConfirmRemoveDlg|Installed AND REMOVE~="ALL" AND NOT RemoveConfirmed|1260
ProgressDlg||1280
ROWS
rm -rf "$stage"
