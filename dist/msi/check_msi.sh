#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows Installer packages as a user or an administrator takes them: installed, used,
# upgraded and removed with Wine's msiexec, silently and logged (/qn /l*v), each scenario in a
# fresh prefix of its own, with winemenubuilder disabled so that nothing is written outside it.
#   install-x86-win32, install-x86-win64, install-x64-win64:
#       the package's files, shortcuts and registry entries (exactly those that the dump filter's
#       own DllRegisterServer writes), the filter created through COM by a program of its
#       architecture, the installed rcmon showing the demo's five keys with the simulator
#       registered from the build tree, the installed rckeys --dry-run; then /x, and the prefix's
#       files and registry compared with those before the install.
#   side-by-side: both packages in one win64 prefix; each filter works, and removing one leaves
#       the other working.
#   side-by-side also: the x86 rckeys runs on while the x64 package is removed.
#   upgrade: the x64 package over one built with a lower version, and that over one lower still,
#       each with the older one's rckeys running, its menu open and then a dialog of its own open;
#       each ends it in time, leaves no file of its own behind and starts the new rckeys again;
#       then a downgrade, which is refused.
#   ui (under scripts/x-display): the x64 package with its own pages, driven with clicks as a user
#       does, a screenshot of each page in WORK_DIR/screenshots: a cancelled install; the install
#       with the licence accepted, whose finish page starts rckeys; a repair, with its progress
#       page held by a slow rckeys; /x cancelled at its confirmation; a removal from the
#       maintenance page; a downgrade's error.
#   uninstall-running: /x while the installed rckeys runs, with its menu open and then with its
#       dialog of its own open; its "Start with Windows" entry goes with it.
# Each install scenario also reads the installed files' versions back and compares them with the
# package's File table.
# Every scenario ends with nothing installed and compares the prefix with its state before.
# Usage: check_msi.sh SCENARIO WORK_DIR X86_MSI X64_MSI X86_TREE X64_TREE X86_CC X64_CC
#   the packages, the built trees they were made from, and each architecture's mingw-w64 C compiler
set -uo pipefail
usage="usage: check_msi.sh SCENARIO WORK_DIR X86_MSI X64_MSI X86_TREE X64_TREE X86_CC X64_CC"
[ $# -eq 8 ] || { echo "$usage" >&2; exit 2; }
scenario=$1 work=$2
declare -A msi=([x86]=$3 [x64]=$4) tree=([x86]=$5 [x64]=$6) cc=([x86]=$7 [x64]=$8)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/scripts/common"
unset QUORLIN_WINEDEBUG

# Text fixed by the package: its name in the installed programs, and its downgrade message.
product_name() { echo "QuorlinPCIRC ($1)"; }
# The Start menu entries' names, which tell the architectures apart.
bits() { [ "$1" = x64 ] && echo " (64-bit)"; }
rckeys_entry() { echo "Remote control keys (rckeys)$(bits "$1")"; }
rcmon_entry() { echo "Remote key monitor (rcmon)$(bits "$1")"; }
downgrade_message="A newer version of [ProductName] is already installed."
dump_clsid='{7416B7A4-CC48-4784-AA45-76F93BE740CE}'
installed_files=(LICENSE.txt QuorlinDump.dll QuorlinPCIRC.dll README.txt rckeys.exe rckeys.ini rcmon.exe)

rm -rf "$work"
mkdir -p "$work"
prefix=
wine_arch=

# --- the prefix -------------------------------------------------------------------------------

# w PROGRAM [ARGS...]: runs it in the prefix with winemenubuilder disabled, ended after 120 s.
w() { timeout 120 env QUORLIN_WINE_ARCH="$wine_arch" bash -c '. "$1/scripts/common"; shift; wine_without_menus "$@"' \
  _ "$root" "$prefix" "$@"; }
stop_wine() { in_wine_prefix "$prefix" end_wineserver >/dev/null 2>&1; }
trap '[ -z "$prefix" ] || stop_wine' EXIT

# new_prefix win32|win64: a fresh prefix, started and stopped once so that Wine's own first-start
# changes are behind it.
new_prefix() {
  [ -z "$prefix" ] || stop_wine
  wine_arch=$1 prefix=$work/wine-$1
  export QUORLIN_WINE_ARCH=$wine_arch
  rm -rf "$prefix"
  if ! { w wineboot -i && w reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f &&
         stop_wine && w wineboot && stop_wine; } >"$prefix.log" 2>&1; then
    echo "FAIL cannot make the $wine_arch prefix $prefix:"; indented "$prefix.log"; exit 1
  fi
}

# snapshot OUT: the prefix's files (with their sizes) and registry values, a line each, sorted.
# The wineserver stops first, so that the registry is on disk.
snapshot() {
  stop_wine
  { (cd "$prefix/drive_c" && find . -mindepth 1 \( -type f -printf 'file %P %s\n' \) -o \
       \( ! -type f -printf '%y %P\n' \)) | sed 's/^/C: /'
    for hive in system.reg user.reg userdef.reg; do
      awk -v hive="$hive" '
        /^#/ || /^$/ { next }
        /^\[/ { sub(/\] [0-9]+$/, "]"); key = $0; print hive " " key; next }
        continued { value = value $0; if ($0 !~ /\\$/) { continued = 0; print hive " " key " " value }; next }
        { value = $0; if ($0 ~ /\\$/) { continued = 1; next } print hive " " key " " value }' "$prefix/$hive"
    done
  } | LC_ALL=C sort >"$1"
}

# Lines of a snapshot difference ("+ LINE" or "- LINE") by whose they are. Windows Installer's own
# bookkeeping: its package cache and its product, feature, component and upgrade registration.
# Wine's own: the display driver's start time, and the device classes that each start rewrites
# (Wine 8 under CurrentControlSet, Wine 10 under ControlSet001).
# rckeys' own: the per-user keymap copy and the Run entry, which it writes itself.
is_installer_bookkeeping() {
  grep -E '^[-+] (C: [a-z]+ windows/Installer( |/|$)|system\.reg \[Software\\\\(Wow6432Node\\\\)?(Classes\\\\Installer|Microsoft\\\\Windows\\\\CurrentVersion\\\\(Installer|Uninstall\\\\\{[0-9A-F-]+\}))[]\\])'
}
is_wine_own() {
  grep -E '^[-+] system\.reg \[(System\\\\(CurrentControlSet|ControlSet[0-9]+)\\\\Control\\\\Class\\\\\{4D36E96[8E]-E325-11CE-BFC1-08002BE10318\}[]\\]|Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\NetworkCards\])'
}
# The simulator's own: the receiver device category's instance key, which its unregistration
# leaves behind empty (the simulator is registered from the build tree, a test-only step).
is_simulator_own() {
  grep -E '^[-+] system\.reg \[Software\\\\Classes\\\\(Wow6432Node\\\\)?CLSID\\\\\{96D17EC1-161C-4760-B5A2-3A2EB22D61A5\}[]\\]'
}
is_rckeys_own() {
  grep -E '^[-+] (C: [a-z]+ users/[^/]+/AppData/Roaming/Quorlin( |/|$)|user\.reg \[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run\] "QuorlinRcKeys"=)'
}
# difference BEFORE AFTER: the lines that differ, marked + or -.
difference() {
  LC_ALL=C comm -3 "$1" "$2" | sed -e 's/^\t/+ /' -e 't' -e 's/^/- /'
}

# check_clean BEFORE AFTER NAME: after everything is removed, the prefix differs from BEFORE only
# by Windows Installer's bookkeeping, Wine's own and rckeys' own per-user things; each shown.
check_clean() {
  local diff=$work/$3.diff
  difference "$1" "$2" >"$diff"
  local bookkeeping wine simulator rckeys other
  bookkeeping=$(is_installer_bookkeeping <"$diff")
  wine=$(is_wine_own <"$diff")
  simulator=$(is_simulator_own <"$diff")
  rckeys=$(is_rckeys_own <"$diff")
  other=$(grep -vxF -f <(printf '%s\n' "$bookkeeping" "$wine" "$simulator" "$rckeys" | sed '/^$/d') "$diff")
  [ -z "$bookkeeping" ] || { echo "    Windows Installer's bookkeeping left after $3:"; echo "$bookkeeping" | indented | indented; }
  [ -z "$wine" ] || { echo "    Wine's own changes during $3:"; echo "$wine" | indented | indented; }
  [ -z "$simulator" ] || { echo "    the simulator's own, left by its test-only registration:"; echo "$simulator" | indented | indented; }
  [ -z "$rckeys" ] || { echo "    rckeys' own per-user things after $3:"; echo "$rckeys" | indented | indented; }
  if [ -z "$other" ]; then
    pass "$3: nothing else left behind"
  else
    fail "$3: left behind:"; echo "$other" | indented
  fi
}

# --- the packages -----------------------------------------------------------------------------

# Folders as Windows programs see them, and as Unix paths, for ARCH in the current prefix.
program_files() { if [ "$1" = x86 ] && [ "$wine_arch" = win64 ]; then echo 'Program Files (x86)'; else echo 'Program Files'; fi; }
install_dir() { echo "C:\\$(program_files "$1")\\QuorlinPCIRC"; }
install_path() { echo "$prefix/drive_c/$(program_files "$1")/QuorlinPCIRC"; }
# Classes of ARCH's programs in system.reg.
classes_key() { if [ "$1" = x86 ] && [ "$wine_arch" = win64 ]; then echo 'Software\\Classes\\Wow6432Node'; else echo 'Software\\Classes'; fi; }
regsvr32_of() { if [ "$1" = x86 ] && [ "$wine_arch" = win64 ]; then echo 'C:\windows\syswow64\regsvr32.exe'; else echo regsvr32; fi; }

# msiexec_run NAME /i|/x MSI [PROPERTY=VALUE...]: silently, with a verbose log WORK/NAME.log;
# the status (truncated to 8 bits by Wine's msiexec) in $?, the time in milliseconds in $elapsed.
elapsed=
msiexec_run() {
  local name=$1 action=$2 package=$3 start status
  shift 3
  start=$(date +%s%N)
  w msiexec "$action" "$(windows_path "$package")" /qn /l*v "$(windows_path "$work/$name.log")" "$@" \
    >"$work/$name.out" 2>&1
  status=$?
  # Seen once under load in a fresh prefix: msiexec ended with 1 before it opened the package or
  # its log, saying nothing. That is Wine's start, not the package's answer: once more, said so.
  if [ $status -eq 1 ] && [ ! -e "$work/$name.log" ] && [ ! -s "$work/$name.out" ]; then
    echo "    $name: msiexec ended at once with status 1 and no log; again"
    w msiexec "$action" "$(windows_path "$package")" /qn /l*v "$(windows_path "$work/$name.log")" "$@" \
      >"$work/$name.out" 2>&1
    status=$?
  fi
  elapsed=$((($(date +%s%N) - start) / 1000000))
  printf '    %s: %d.%03d s\n' "$name" $((elapsed / 1000)) $((elapsed % 1000))
  return $status
}
install() {  # install NAME ARCH [MSI]
  if msiexec_run "$1" /i "${3:-${msi[$2]}}"; then pass "$1: msiexec /i /qn"; else fail "$1: msiexec /i /qn: status $?"; indented "$work/$1.out"; fi
}
uninstall() {  # uninstall NAME ARCH
  if msiexec_run "$1" /x "${msi[$2]}"; then pass "$1: msiexec /x /qn"; else fail "$1: msiexec /x /qn: status $?"; indented "$work/$1.out"; fi
}

# The installed programs' entries of ARCH's product name: one line each, "DISPLAYVERSION".
installed_versions() {
  stop_wine
  awk -v name="\"DisplayName\"=\"$(product_name "$1")\"" '
    /^\[/ { uninstall = index($0, "\\\\CurrentVersion\\\\Uninstall\\\\{") > 0; named = 0; version = ""; next }
    uninstall && $0 == name { named = 1 }
    uninstall && /^"DisplayVersion"=/ { version = $0; sub(/^"DisplayVersion"="/, "", version); sub(/"$/, "", version) }
    uninstall && /^$/ { if (named) print version; named = 0 }' "$prefix/system.reg"
}

# Each architecture's files, as the package holds them.
declare -A extracted
for arch in x86 x64; do
  extracted[$arch]=$work/extracted-$arch
  mkdir -p "${extracted[$arch]}"
  msiextract -C "${extracted[$arch]}" "${msi[$arch]}" >/dev/null || { echo "FAIL msiextract ${msi[$arch]}"; exit 1; }
done
extracted_dir() { dirname "$(find "${extracted[$1]}" -name QuorlinDump.dll)"; }

# The programs of the test, for each architecture: one creates the dump filter through COM, one
# reads the files' versions, one works the running rckeys' window.
for arch in x86 x64; do
  for program in "create_filter -lole32 -lstrmiids -luuid" "file_versions -municode -lversion" \
      "rckeys_window -municode" "setup_page -municode"; do
    set -- $program
    name=$1; shift
    "${cc[$arch]}" -std=c11 -Wall -Wextra -Werror "$here/$name.c" "$@" \
      -o "$work/${name}_$arch.exe" >"$work/${name}_$arch.log" 2>&1 ||
      { echo "FAIL $name.c does not build for $arch:"; indented "$work/${name}_$arch.log"; exit 1; }
  done
done

# check_files NAME ARCH: the installed folder holds exactly the package's files, as the package
# holds them; the keymap is the default one, the README and the licence the project's.
check_files() {
  local dir listing expected
  dir=$(install_path "$2")
  listing=$(ls -A "$dir" 2>/dev/null | LC_ALL=C sort)
  expected=$(printf '%s\n' "${installed_files[@]}" | LC_ALL=C sort)
  if [ "$listing" = "$expected" ] && diff -r "$(extracted_dir "$2")" "$dir" >/dev/null &&
     cmp -s "$dir/rckeys.ini" "$root/rckeys/default.ini" && cmp -s "$dir/LICENSE.txt" "$root/LICENSE" &&
     cmp -s "$dir/README.txt" "$here/README.txt"; then
    pass "$1: the package's files in $(install_dir "$2")"
  else
    fail "$1: the files in $dir:"; echo "$listing" | indented
  fi
}

# check_shortcuts NAME ARCH: the Start menu folder, in the folder that msiexec's log names as
# ProgramMenuFolder, holds the two shortcuts: rckeys, and rcmon in a console that stays open.
# A shortcut's strings: its target's path, a name a line, its working folder and its arguments.
link_strings() { { strings -a "$1"; strings -el "$1"; } 2>/dev/null; }
check_shortcuts() {
  local menu folder system dir rckeys_link rcmon_link
  menu=$(sed -n 's/^Property(S): ProgramMenuFolder = C:\\\(.*\)\\$/\1/p' "$work/$1.log" | tr '\\' /)
  folder="$prefix/drive_c/$menu/$(product_name "$2")"
  system=system32; [ "$2" = x86 ] && [ "$wine_arch" = win64 ] && system=syswow64
  dir=$(install_dir "$2")
  rckeys_link=$(link_strings "$folder/$(rckeys_entry "$2").lnk")
  rcmon_link=$(link_strings "$folder/$(rcmon_entry "$2").lnk")
  # rcmon's entry: its console takes the entry's title, and the entry rcmon's icon, which Windows
  # Installer keeps in the product's folder of C:\windows\Installer.
  if [ -n "$menu" ] && [ "$(ls -A "$folder" 2>/dev/null | wc -l)" -eq 2 ] &&
     grep -qxF "$(program_files "$2")" <<<"$rckeys_link" && grep -qx rckeys.exe <<<"$rckeys_link" &&
     grep -qF "$dir\\" <<<"$rckeys_link" &&
     grep -qxi "$system" <<<"$rcmon_link" && grep -qx cmd.exe <<<"$rcmon_link" &&
     grep -qF "/k \"title $(rcmon_entry "$2")&\"$dir\\rcmon.exe\"\"" <<<"$rcmon_link" &&
     grep -qiE 'windows\\installer\\\{[0-9A-F-]+\}\\rcmon\.ico' <<<"$rcmon_link"; then
    pass "$1: Start menu: $(rckeys_entry "$2"), and $(rcmon_entry "$2") in a console of its own title, with its icon, in $menu"
  else
    fail "$1: Start menu folder $folder:"; ls -A "$folder" 2>&1 | indented
    echo "  rckeys:"; indented <<<"$rckeys_link"; echo "  rcmon:"; indented <<<"$rcmon_link"
  fi
}

# check_filter NAME ARCH created|absent: whether a program of ARCH creates the dump filter, and
# from the installed file.
check_filter() {
  w "$work/create_filter_$2.exe" >"$work/filter.out" 2>"$work/filter.err"
  local status=$? loaded
  loaded=$(tr -d '\r' <"$work/filter.out")
  if [ "$3" = created ]; then
    if [ $status -eq 0 ] && [ "${loaded,,}" = "$(install_dir "$2" | tr '[:upper:]' '[:lower:]')\\quorlindump.dll" ]; then
      pass "$1: a $2 program creates the dump filter from $loaded"
    else
      fail "$1: a $2 program does not create the installed dump filter: status $status"; show_output "$work/filter.out" "$work/filter.err"
    fi
  elif [ $status -ne 0 ] && grep -q 'CoCreateInstance: 0x80040154' "$work/filter.err"; then
    pass "$1: the $2 dump filter is no longer registered"
  else
    fail "$1: a $2 program still creates the dump filter: status $status"; show_output "$work/filter.out" "$work/filter.err"
  fi
}

# with_simulator ARCH COMMAND...: runs COMMAND with the build tree's receiver simulator registered
# (a test-only step: the package holds no simulator), then unregistered.
with_simulator() {
  local arch=$1 regsvr32 simulator status
  shift
  regsvr32=$(regsvr32_of "$arch")
  simulator=$(windows_path "${tree[$arch]}/bin/QuorlinRcSim.dll")
  # Wine 10's regsvr32 reports on stdout even with /s.
  w "$regsvr32" /s "$simulator" >/dev/null || { fail "regsvr32 of the $arch simulator"; return 1; }
  "$@"; status=$?
  w "$regsvr32" /s /u "$simulator" >/dev/null || fail "regsvr32 /u of the $arch simulator"
  return $status
}

demo=$(windows_path "$root/rcmon/demo.rcsim")
demo_keys=$'key 0x0C\nkey 0x01\nkey 0x20\nkey 0x11\nkey 0x0D'
check_rcmon() {  # check_rcmon NAME ARCH
  w "$(install_dir "$2")\\rcmon.exe" --script "$demo" --count 5 --timeout 60 >"$work/rcmon.out" 2>"$work/rcmon.err"
  local status=$?
  if [ $status -eq 0 ] && [ "$(tr -d '\r' <"$work/rcmon.out")" = "$demo_keys" ]; then
    pass "$1: the installed $2 rcmon shows the demo's five keys"
  else
    fail "$1: the installed $2 rcmon: status $status"; show_output "$work/rcmon.out" "$work/rcmon.err"
  fi
}
check_rckeys_dry_run() {  # check_rckeys_dry_run NAME ARCH: with the installed default keymap
  w "$(install_dir "$2")\\rckeys.exe" --dry-run --script "$demo" --count 5 --timeout 60 \
    >"$work/rckeys.out" 2>"$work/rckeys.err"
  local status=$? lines
  lines=$(tr -d '\r' <"$work/rckeys.out" | grep -cE '^key 0x(0C|01|20|11|0D) -> ')
  if [ $status -eq 0 ] && [ "$lines" -eq 5 ]; then
    pass "$1: the installed $2 rckeys --dry-run maps the demo's five keys"
  else
    fail "$1: the installed $2 rckeys --dry-run: status $status"; show_output "$work/rckeys.out" "$work/rckeys.err"
  fi
}

# check_versions NAME ARCH: each installed program and library carries a version resource, which
# Windows reads back as the package's File table gives it; the library keeps its own version.
check_versions() {
  local dir table read expected
  dir=$(install_dir "$2")
  w "$work/file_versions_$2.exe" "$dir\\QuorlinPCIRC.dll" "$dir\\QuorlinDump.dll" "$dir\\rcmon.exe" \
    "$dir\\rckeys.exe" >"$work/versions.out" 2>&1
  read=$(tr -d '\r' <"$work/versions.out" | LC_ALL=C sort)
  table=$(msiinfo export "${msi[$2]}" File | tr -d '\r' | awk -F '\t' 'NR > 3 && $5 != "" { print $3 " " $5 }' | LC_ALL=C sort)
  if [ "$read" = "$table" ] && [ "$(wc -l <<<"$read")" -eq 4 ] && ! grep -q ' none$' <<<"$read" &&
     grep -qx 'QuorlinPCIRC.dll 1.12.22.2006' <<<"$read"; then
    pass "$1: the installed files' versions are the File table's: $(tr '\n' ' ' <<<"$read")"
  else
    fail "$1: the installed files' versions differ from the File table's:"
    echo "  read:"; indented <<<"$read"; echo "  File table:"; indented <<<"$table"
  fi
}

# check_add_remove NAME ARCH SNAPSHOT: the installed program's entry names the publisher and the
# install folder, and no help or about link (the project has no web pages); the package gives
# the icon, which Wine does not copy into the entry (msiinfo writes the icons' files into the
# work folder). Windows computes the size from the files; Wine writes 0.
check_add_remove() {
  local entry icon key
  key=$(awk -v name="\"DisplayName\"=\"$(product_name "$2")\"" \
    'index($0, name) && index($0, "Uninstall") { split($0, parts, "] "); print parts[1] "]"; exit }' "$3")
  entry=$(grep -F "$key " "$3")
  icon=$(msiinfo export "${msi[$2]}" Property | tr -d '\r' | sed -n 's/^ARPPRODUCTICON\t//p')
  if grep -qF '"Publisher"="Quorlin"' <<<"$entry" &&
     grep -qF "\"InstallLocation\"=\"$(install_dir "$2" | sed 's/\\/\\\\/g')\\\\\"" <<<"$entry" &&
     grep -qF '"HelpLink"=""' <<<"$entry" && grep -qF '"URLInfoAbout"=""' <<<"$entry" &&
     [ "$icon" = rckeys.ico ] && (cd "$work" && msiinfo export "${msi[$2]}" Icon) | tr -d '\r' | grep -q '^rckeys\.ico'; then
    pass "$1: Add/Remove Programs: publisher Quorlin, $(install_dir "$2"), no links, icon $icon"
  else
    fail "$1: Add/Remove Programs entry (icon '$icon'):"; indented <<<"$entry"
  fi
}

# registry_lines DIFF: the registry values a difference adds, without Windows Installer's and
# Wine's own.
registry_lines() {
  grep -E '^\+ [a-z]+\.reg ' "$1" | grep -vxF -f <({ is_installer_bookkeeping <"$1"; is_wine_own <"$1"; } | sed '/^$/d')
}

# check_registration NAME ARCH BEFORE INSTALLED: the package's own registry entries are exactly
# those that the dump filter's DllRegisterServer writes, in the view of ARCH's programs. Run after
# the uninstall: the package's DLL is put where the package puts it and registered with regsvr32.
check_registration() {
  local name=$1 arch=$2 before=$3 installed=$4
  difference "$before" "$installed" >"$work/$name-install.diff"
  registry_lines "$work/$name-install.diff" >"$work/$name-package.reg"
  local dir
  dir=$(install_path "$arch")
  mkdir -p "$dir"
  cp "$(extracted_dir "$arch")/QuorlinDump.dll" "$dir/"
  snapshot "$work/$name-unregistered.snapshot"
  w "$(regsvr32_of "$arch")" /s "$(install_dir "$arch")\\QuorlinDump.dll" >/dev/null ||
    fail "$name: regsvr32 of the installed filter"
  snapshot "$work/$name-registered.snapshot"
  difference "$work/$name-unregistered.snapshot" "$work/$name-registered.snapshot" >"$work/$name-regsvr32.diff"
  registry_lines "$work/$name-regsvr32.diff" >"$work/$name-regsvr32.reg"
  w "$(regsvr32_of "$arch")" /s /u "$(install_dir "$arch")\\QuorlinDump.dll" >/dev/null ||
    fail "$name: regsvr32 /u of the filter"
  rm -rf "$dir"
  local key="system.reg [$(classes_key "$arch")\\\\CLSID\\\\$dump_clsid]"
  if [ -s "$work/$name-package.reg" ] && cmp -s "$work/$name-package.reg" "$work/$name-regsvr32.reg" &&
     grep -qxF "+ $key @=\"Quorlin Sample Dump\"" "$work/$name-package.reg"; then
    pass "$name: the package's registry entries are DllRegisterServer's, under $(classes_key "$arch")"
  else
    fail "$name: the package's registry entries differ from DllRegisterServer's:"
    diff "$work/$name-package.reg" "$work/$name-regsvr32.reg" | indented
  fi
}

# The simulator registered from ARCH's build tree for a while, as with_simulator does.
register_simulator() { w "$(regsvr32_of "$1")" /s "$(windows_path "${tree[$1]}/bin/QuorlinRcSim.dll")" >/dev/null || fail "regsvr32 of the $1 simulator"; }
unregister_simulator() { w "$(regsvr32_of "$1")" /s /u "$(windows_path "${tree[$1]}/bin/QuorlinRcSim.dll")" >/dev/null || fail "regsvr32 /u of the $1 simulator"; }

# rckeys_open NAME ARCH menu|dialog: the running rckeys' menu, or a dialog of its own, on the screen.
rckeys_open() {
  if w "$work/rckeys_window_$2.exe" "$3" >/dev/null 2>&1; then pass "$1: rckeys' $3 is open"; else fail "$1: rckeys' $3 did not open"; fi
}
# rckeys_runs_again NAME ARCH: an rckeys of ARCH's installed copy runs, started by the package.
rckeys_runs_again() {
  local path
  path=$(w "$work/rckeys_window_$2.exe" find 20 2>/dev/null | tr -d '\r')
  if [ "${path,,}" = "$(install_dir "$2" | tr '[:upper:]' '[:lower:]')\\rckeys.exe" ]; then
    pass "$1: the package started its rckeys again"
  else
    fail "$1: no rckeys of the package runs (found: '$path')"
  fi
}
# no_temporary_files NAME: Windows Installer left none of the files it renames when a file is in
# use, anywhere in the prefix.
no_temporary_files() {
  local left
  left=$(find "$prefix/drive_c" -iname 'msi*.tmp' 2>/dev/null)
  if [ -z "$left" ]; then pass "$1: no msi*.tmp left"; else fail "$1: files in use left:"; indented <<<"$left"; fi
}
# prefix_rckeys_pid: the Unix process of the newest rckeys.exe of this prefix (not another test's).
prefix_rckeys_pid() {
  local pid found=
  for pid in $(pgrep -f 'rckeys\.exe' 2>/dev/null); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$prefix" && found=$pid
  done
  echo "$found"
}
# The running rckeys ended by `rckeys --exit`, for a scenario that goes on without it.
rckeys_exit() { w "$(install_dir "$2")\\rckeys.exe" --exit >/dev/null 2>&1 || fail "$1: rckeys --exit: status $?"; }

# rckeys_start NAME ARCH: the installed rckeys, in the notification area as from the Start menu,
# with a simulator that plays no key (the demo's Power key would close the foreground window, and
# there rckeys' own); $rckeys_pid is its process. Waits until it has started.
printf 'wait 1000\n' >"$work/idle.rcsim"
rckeys_start() {
  w "$(install_dir "$2")\\rckeys.exe" --script "$(windows_path "$work/idle.rcsim")" >"$work/$1-rckeys.out" 2>&1 &
  rckeys_pid=$!
  local tries
  for tries in $(seq 50); do
    compgen -G "$prefix/drive_c/users/*/AppData/Roaming/Quorlin/rckeys.ini" >/dev/null && break
    sleep 0.2
  done
  sleep 3
  if kill -0 "$rckeys_pid" 2>/dev/null; then pass "$1: the installed $2 rckeys runs"; else fail "$1: rckeys ended at once:"; indented "$work/$1-rckeys.out"; fi
}
# rckeys_ended NAME: the rckeys of rckeys_start has ended by the time msiexec returned.
rckeys_ended() {
  local tries
  [ -n "$rckeys_pid" ] || { fail "$1: no rckeys was running"; return; }
  for tries in $(seq 20); do kill -0 "$rckeys_pid" 2>/dev/null || break; sleep 0.25; done
  if kill -0 "$rckeys_pid" 2>/dev/null; then
    fail "$1: rckeys still runs"; kill "$rckeys_pid" 2>/dev/null
  else
    pass "$1: rckeys has ended"
  fi
  wait "$rckeys_pid" 2>/dev/null
}

# --- the scenarios ----------------------------------------------------------------------------

case $scenario in
  install-x86-win32 | install-x86-win64 | install-x64-win64)
    arch=${scenario#install-}; arch=${arch%-*}
    new_prefix "${scenario##*-}"
    name="$arch package, $wine_arch"
    snapshot "$work/before.snapshot"
    install install "$arch"
    snapshot "$work/installed.snapshot"
    check_add_remove install "$arch" "$work/installed.snapshot"
    check_files install "$arch"
    check_shortcuts install "$arch"
    check_versions install "$arch"
    check_filter install "$arch" created
    with_simulator "$arch" check_rcmon install "$arch"
    with_simulator "$arch" check_rckeys_dry_run install "$arch"
    uninstall uninstall "$arch"
    [ -e "$(install_path "$arch")" ] && fail "uninstall: $(install_dir "$arch") is still there"
    check_filter uninstall "$arch" absent
    snapshot "$work/after.snapshot"
    check_clean "$work/before.snapshot" "$work/after.snapshot" uninstall
    check_registration registration "$arch" "$work/before.snapshot" "$work/installed.snapshot"
    echo "    package size: $(stat -c %s "${msi[$arch]}") bytes" ;;

  side-by-side)
    new_prefix win64
    snapshot "$work/before.snapshot"
    install install-x86 x86
    install install-x64 x64
    for arch in x86 x64; do
      check_files both "$arch"
      check_shortcuts "install-$arch" "$arch"
      check_filter both "$arch" created
      with_simulator "$arch" check_rcmon both "$arch"
    done
    [ "$(installed_versions x86 | wc -l)" -eq 1 ] && [ "$(installed_versions x64 | wc -l)" -eq 1 ] &&
      pass "both: one installed entry each" || fail "both: installed entries: x86 $(installed_versions x86) x64 $(installed_versions x64)"
    # One rckeys runs in a session, of either package; removing the other package leaves it.
    with_simulator x86 rckeys_start "x86 rckeys" x86
    uninstall uninstall-x64 x64
    if kill -0 "$rckeys_pid" 2>/dev/null; then pass "x64 removed: the x86 rckeys runs on"; else fail "x64 removed: the x86 rckeys has ended"; fi
    check_filter "x64 removed" x64 absent
    check_files "x64 removed" x86
    check_filter "x64 removed" x86 created
    with_simulator x86 check_rcmon "x64 removed" x86
    uninstall uninstall-x86 x86
    rckeys_ended "x86 removed"
    check_filter "x86 removed" x86 absent
    snapshot "$work/after.snapshot"
    check_clean "$work/before.snapshot" "$work/after.snapshot" "both removed" ;;

  upgrade)
    # The older package: a lower version, and a README of its own, to tell its files from the new.
    new_version=$(msiinfo export "${msi[x64]}" Property | sed -n 's/^ProductVersion\t//p' | tr -d '\r')
    # The older packages: lower versions, and READMEs of their own, to tell their files from the new.
    for old_version in 0.0.1 0.0.2; do
      { cat "$here/README.txt"; echo "(the $old_version package of the upgrade test)"; } >"$work/README-$old_version.txt"
      "$here/make_msi.sh" x64 "${tree[x64]}" "$old_version" "$work/README-$old_version.txt" "$root/LICENSE" \
        "$work/$old_version.msi" >"$work/$old_version.log" 2>&1 ||
        { echo "FAIL the $old_version package does not build:"; indented "$work/$old_version.log"; exit 1; }
    done
    new_prefix win64
    snapshot "$work/before.snapshot"
    install install-old x64 "$work/0.0.1.msi"
    [ "$(installed_versions x64)" = 0.0.1 ] && pass "old: 0.0.1 installed" ||
      fail "old: installed entries: $(installed_versions x64)"
    # The simulator stays registered, and its script is handed on through msiexec's environment,
    # for the rckeys that each upgrade starts again.
    register_simulator x64
    export QUORLIN_RCSIM_SCRIPT
    QUORLIN_RCSIM_SCRIPT=$(windows_path "$work/idle.rcsim")
    rckeys_start upgrade x64
    # With its menu open: 0.0.2 over 0.0.1, in a package of its own, "Installed" then being the
    # same copy of rckeys. With a dialog of its own open: the new one over 0.0.2.
    # Each step: what is open, the version, the package (whose path may hold spaces).
    steps=(menu 0.0.2 "$work/0.0.2.msi" dialog "$new_version" "${msi[x64]}")
    for ((i = 0; i < ${#steps[@]}; i += 3)); do
      open=${steps[i]} version=${steps[i + 1]} package=${steps[i + 2]}
      rckeys_open "upgrade to $version" x64 "$open"
      if msiexec_run "upgrade-$version" /i "$package"; then
        pass "upgrade to $version with rckeys' $open open: status 0"
      else
        fail "upgrade to $version with rckeys' $open open: status $?"; indented "$work/upgrade-$version.out"
      fi
      rckeys_ended "upgrade to $version"
      no_temporary_files "upgrade to $version"
      rckeys_runs_again "upgrade to $version" x64
      rckeys_pid=$(prefix_rckeys_pid)
    done
    unset QUORLIN_RCSIM_SCRIPT
    rckeys_exit upgrade x64
    unregister_simulator x64
    # Read once rckeys has ended: reading the registry stops the prefix's programs.
    [ "$(installed_versions x64)" = "$new_version" ] && pass "upgrades: one installed entry, $new_version" ||
      fail "upgrades: installed entries: $(installed_versions x64 | tr '\n' ' ')"
    check_files upgrade x64
    check_filter upgrade x64 created
    msiexec_run downgrade /i "$work/0.0.1.msi"
    status=$?
    # Windows Installer's 1603, ERROR_INSTALL_FAILURE, of which Wine's msiexec gives the low 8 bits.
    # Wine's msiexec logs no launch condition's message; the package holds it, and the log shows
    # that the newer product was found.
    if [ $status -eq $((1603 % 256)) ] && [ "$(installed_versions x64)" = "$new_version" ] &&
       msiinfo export "$work/0.0.1.msi" LaunchCondition | grep -qF "NOT WIX_DOWNGRADE_DETECTED	$downgrade_message" &&
       grep -q '^Property(S): WIX_DOWNGRADE_DETECTED = {' "$work/downgrade.log"; then
      pass "downgrade: refused with the message, $new_version still installed"
    else
      fail "downgrade: status $status, installed: $(installed_versions x64 | tr '\n' ' ')"
    fi
    check_files downgrade x64
    uninstall uninstall x64
    snapshot "$work/after.snapshot"
    check_clean "$work/before.snapshot" "$work/after.snapshot" uninstall ;;

  ui)
    [ -n "${DISPLAY:-}" ] || { echo "ui: run it under scripts/x-display"; exit 2; }
    new_prefix win64
    touch "$prefix/.quorlin-ready"
    wine_graphics "$prefix" x11
    shots=$work/screenshots
    mkdir -p "$shots"
    title="$(product_name x64) Setup"
    # ui_run NAME ACTION MSI: msiexec with the package's full user interface, in the background,
    # logged; ui_end waits for it, with its status in $?.
    ui_run() {
      w msiexec "$2" "$(windows_path "$3")" /l*v "$(windows_path "$work/$1.log")" >"$work/$1.out" 2>&1 &
      ui_pid=$!
    }
    ui_end() { wait "$ui_pid"; }
    # page NAME TEXT [--enabled] [WINDOW_TITLE]: waits for the page that shows TEXT, in the
    # installer's window unless told, then takes its screenshot.
    page() {
      if w "$work/setup_page_x64.exe" ${3:+"$3"} "${4:-$title}" "$2" 30 >/dev/null 2>&1; then
        sleep 0.5  # the page's controls are painted after they exist
        screenshot "$shots/$1.png"
        pass "page $1: \"$2\" ($shots/$1.png)"
      else
        screenshot "$shots/$1-missing.png"
        fail "page $1: \"$2\" did not show ($shots/$1-missing.png)"
      fi
    }
    # click WIDTH HEIGHT X Y W H: a click on the control at X,Y of size W,H (dialog units) of the
    # installer's page of WIDTH x HEIGHT units (370 x 270, or the question's 260 x 85), as a user
    # clicks it: the keyboard's focus may be elsewhere, as rckeys' icon, which Wine shows in a
    # window of its own here, takes it when it changes.
    click() {
      local window geometry best= best_area= area x y width height
      for window in $(xdotool search --onlyvisible --name "^$(sed 's/[][().*+?{}|^$\\]/\\&/g' <<<"$title")\$" 2>/dev/null); do
        # xwininfo's place of the window's own area (xdotool's counts openbox's frame in).
        geometry=$(xwininfo -id "$window" 2>/dev/null) || continue
        width=$(sed -n 's/^ *Width: //p' <<<"$geometry") height=$(sed -n 's/^ *Height: //p' <<<"$geometry")
        area=$((width * height))
        # The question is the smallest window, a page the largest.
        if [ -z "$best" ] || { [ "$1" -lt 370 ] && [ "$area" -lt "$best_area" ]; } ||
           { [ "$1" -ge 370 ] && [ "$area" -gt "$best_area" ]; }; then
          best=$geometry best_area=$area
        fi
      done
      [ -n "$best" ] || { fail "no window \"$title\" to click"; return; }
      x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$best") y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$best")
      width=$(sed -n 's/^ *Width: //p' <<<"$best") height=$(sed -n 's/^ *Height: //p' <<<"$best")
      xdotool mousemove $((x + ($3 + $5 / 2) * width / $1)) $((y + ($4 + $6 / 2) * height / $2)) click 1
    }
    # The controls, as ui/Control.idt places them.
    button() {  # button Install|Cancel|Back|Remove|Finish|Repair|MaintenanceRemove|Yes|No|Accept
      case $1 in
        Install) click 370 270 242 243 56 17 ;;
        Cancel) click 370 270 304 243 56 17 ;;
        Back) click 370 270 180 243 56 17 ;;
        Remove) click 370 270 242 243 56 17 ;;
        Finish) click 370 270 304 243 56 17 ;;
        Repair) click 370 270 20 70 80 17 ;;
        MaintenanceRemove) click 370 270 20 115 80 17 ;;
        Accept) click 370 270 20 200 12 18 ;;
        Yes) click 260 85 72 57 56 17 ;;
        No) click 260 85 132 57 56 17 ;;
      esac
    }
    snapshot "$work/before.snapshot"
    register_simulator x64
    export QUORLIN_RCSIM_SCRIPT
    QUORLIN_RCSIM_SCRIPT=$(windows_path "$work/idle.rcsim")

    # Cancelled on the welcome page: nothing is installed.
    ui_run cancelled /i "${msi[x64]}"
    page welcome "Welcome to $(product_name x64) Setup"
    button Cancel
    page cancel "Stop $(product_name x64) Setup? What it has done so far is undone."
    button Yes
    page cancelled "$(product_name x64) Setup was cancelled"
    button Finish
    ui_end; status=$?
    [ "$(installed_versions x64)" = "" ] && pass "cancelled: nothing installed, status $status" ||
      fail "cancelled: installed: $(installed_versions x64)"

    # Installed: the licence accepted, then Install; the finish page starts rckeys.
    ui_run install /i "${msi[x64]}"
    page welcome-licence "I accept the terms of the licence"
    button Accept
    page welcome-accepted Install --enabled
    button Install
    page finish "Start rckeys now"
    button Finish
    ui_end && pass "install: status 0" || fail "install: status $?"
    check_files ui-install x64
    rckeys_runs_again "install's finish page" x64

    # Repaired from the maintenance page. rckeys stands still for a moment, as a busy program
    # does, so that the progress page stays while the package waits for it to exit.
    ui_run repair /i "${msi[x64]}"
    page maintenance "$(product_name x64) is installed"
    rckeys_pid=$(prefix_rckeys_pid)
    kill -STOP "$rckeys_pid"
    button Repair
    page progress "Repairing $(product_name x64)"
    kill -CONT "$rckeys_pid"
    page repaired "$(product_name x64) Setup is finished"
    button Finish
    ui_end && pass "repair: status 0" || fail "repair: status $?"
    rckeys_ended repair
    rckeys_runs_again repair x64

    # msiexec /x asks first; cancelled, everything stays.
    ui_run remove-cancelled /x "${msi[x64]}"
    page confirm-remove "Remove $(product_name x64)?"
    button Cancel
    page remove-cancel "Stop $(product_name x64) Setup? What it has done so far is undone."
    button Yes
    page remove-cancelled "$(product_name x64) Setup was cancelled"
    button Finish
    ui_end
    check_files "remove cancelled: still installed" x64
    if kill -0 "$(prefix_rckeys_pid)" 2>/dev/null; then pass "remove cancelled: rckeys runs on"; else fail "remove cancelled: rckeys has ended"; fi

    # Removed from the maintenance page, after its confirmation.
    rckeys_pid=$(prefix_rckeys_pid)
    ui_run remove /i "${msi[x64]}"
    page remove-maintenance "$(product_name x64) is installed"
    button MaintenanceRemove
    page remove-confirm "Remove $(product_name x64)?"
    button Remove
    page removed "$(product_name x64) Setup is finished"
    button Finish
    ui_end && pass "remove: status 0" || fail "remove: status $?"
    rckeys_ended remove
    [ "$(installed_versions x64)" = "" ] && [ ! -e "$(install_path x64)" ] && pass "remove: removed" ||
      fail "remove: still installed"

    # An error: this package over a newer one is refused with the package's message.
    "$here/make_msi.sh" x64 "${tree[x64]}" 9.9.9 "$here/README.txt" "$root/LICENSE" "$work/newer.msi" \
      >"$work/newer.log" 2>&1 || { echo "FAIL the newer package does not build:"; indented "$work/newer.log"; exit 1; }
    install install-newer x64 "$work/newer.msi"
    ui_run downgrade /i "${msi[x64]}"
    # The message box is Windows Installer's own (Wine's titles it "Install Failed").
    page error "A newer version of $(product_name x64) is already installed. Remove it first to install this one." "" "*"
    xdotool key Return
    page error-finish "$(product_name x64) Setup ended with an error"
    button Finish
    ui_end; status=$?
    [ "$(installed_versions x64)" = 9.9.9 ] && pass "downgrade: refused (status $status), 9.9.9 stays" ||
      fail "downgrade: installed: $(installed_versions x64)"
    msiexec_run uninstall-newer /x "$work/newer.msi" || fail "uninstall-newer: status $?"
    unset QUORLIN_RCSIM_SCRIPT
    unregister_simulator x64
    snapshot "$work/after.snapshot"
    check_clean "$work/before.snapshot" "$work/after.snapshot" "everything removed" ;;

  uninstall-running)
    new_prefix win64
    snapshot "$work/before.snapshot"
    for open in menu dialog; do
      install "install-$open" x64
      with_simulator x64 rckeys_start "running-$open" x64
      # "Start with Windows", as rckeys' menu writes it.
      w reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v QuorlinRcKeys \
        /d "\"$(install_dir x64)\\rckeys.exe\"" /f >/dev/null 2>&1 || fail "the Run entry cannot be written"
      rckeys_open "uninstall with rckeys' $open open" x64 "$open"
      uninstall "uninstall-$open" x64
      rckeys_ended "uninstall with rckeys' $open open"
      no_temporary_files "uninstall with rckeys' $open open"
      [ -e "$(install_path x64)" ] && fail "uninstall: $(install_dir x64) is still there"
      if w reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v QuorlinRcKeys >/dev/null 2>&1; then
        fail "uninstall: the Run entry of the removed rckeys stays"
      else
        pass "uninstall: the Run entry of the removed rckeys is gone"
      fi
    done
    snapshot "$work/after.snapshot"
    check_clean "$work/before.snapshot" "$work/after.snapshot" uninstall ;;

  *) echo "$usage" >&2; exit 2 ;;
esac

echo "$scenario: $failures failed"
# A prefix is over 1 GiB; it stays for a look only when something failed.
stop_wine
[ $failures -eq 0 ] || exit 1
rm -rf "$prefix"
prefix=
