#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Screenshots of rckeys as a user sees it, for looking at by eye: on an X screen with a window
# manager (scripts/x-display), at 96, 144 and 192 dpi, where no receiver is registered:
#   tray-DPI.png   the notification area (Wine's system tray window) with the no-receiver balloon
#   learn-DPI.png  the Learn window, opened from the icon's menu
# Usage: tests/rckeys/rckeys_screenshots.sh BUILD_DIR OUTPUT_DIR [DPI...]
# Each DPI gets a Wine prefix of its own in OUTPUT_DIR. Run by hand; no test runs it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/common"
[ $# -ge 2 ] || { echo "usage: rckeys_screenshots.sh BUILD_DIR OUTPUT_DIR [DPI...]" >&2; exit 2; }
build=$(realpath -- "$1")
out=$(realpath -m -- "$2")
shift 2
dpis=("$@")
[ ${#dpis[@]} -gt 0 ] || dpis=(96 144 192)
QUORLIN_WINE_ARCH=$(cat "$build/wine/arch")
export QUORLIN_WINE_ARCH
mkdir -p "$out"
printf '[keys]\n0x50=VK_UP\n0x30=VK_PRIOR\n0x35=VK_PRIOR\n0x31=VK_NEXT\n' >"$out/keymap.ini"

# Waits until a visible window whose title matches appears; its X id.
wait_window() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) && [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.2
  done
  return 1
}

shoot() {
  local dpi=$1 prefix=$out/prefix-$1 tray geometry x y
  wine_graphics "$prefix" x11 "$dpi"
  start_wine "$prefix"
  "$quorlin_scripts/wine-run" --prefix "$prefix" "$build/bin/rckeys.exe" --keymap "$(windows_path "$out/keymap.ini")" \
    --timeout 60 >"$out/rckeys-$dpi.log" 2>&1 &
  tray=$(wait_window 'Wine System Tray') || { echo "no system tray at $dpi dpi" >&2; return 1; }
  sleep 2  # the balloon's own fade-in
  screenshot "$out/tray-$dpi.png"
  # The icon is the tray window's first; its menu's Learn… has the access key L.
  local before menu
  # The balloon goes by itself after a while: it would cover the Learn window.
  sleep 15
  before=$(xdotool search --onlyvisible --name '' 2>/dev/null | sort)
  xdotool mousemove --window "$tray" 8 8 click 3
  sleep 1
  screenshot "$out/menu-$dpi.png"
  # The menu is the window that came with the click; Learn… is its second of five items, the
  # separator being about half an item.
  menu=$(comm -13 <(echo "$before") <(xdotool search --onlyvisible --name '' 2>/dev/null | sort) | head -n 1)
  eval "$(xdotool getwindowgeometry --shell "$menu")"
  xdotool mousemove --window "$menu" $((WIDTH / 2)) $((HEIGHT * 3 / 11)) click 1
  wait_window 'Learn the remote' >/dev/null || { echo "no Learn window at $dpi dpi" >&2; return 1; }
  sleep 1
  screenshot "$out/learn-$dpi.png"
  "$quorlin_scripts/wine-run" --prefix "$prefix" "$build/bin/rckeys.exe" --exit || true
  wait
  in_wine_prefix "$prefix" end_wineserver
}

for dpi in "${dpis[@]}"; do
  "$quorlin_scripts/x-display" bash -c "$(declare -f wait_window shoot); . '$quorlin_scripts/common';
    out='$out' build='$build'; shoot $dpi"
done
echo "screenshots in $out"
