#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Screenshots of rckeys' check window as a user sees it: a healthy receiver and one that sends
# nothing, on an X screen with a window manager, at 100 % and 150 %. Not part of the test run.
# Usage: scripts/x-display tests/rckeys/check_window_screens.sh BUILD_DIR OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/common"
build=$(realpath -- "${1:?usage: check_window_screens.sh BUILD_DIR OUT_DIR}")
out=$(realpath -- "${2:?usage: check_window_screens.sh BUILD_DIR OUT_DIR}")
bin=$build/bin
arch=$(cat "$build/wine/arch")
hold_dir=$(mktemp -d /tmp/qrc.XXXXXX)

for dpi in 96 144; do
  prefix=$build/wine/screens-$dpi
  export QUORLIN_WINE_ARCH=$arch
  wine_graphics "$prefix" x11 "$dpi"
  start_wine "$prefix"
  register_dlls "$prefix" "$bin/QuorlinDump.dll" "$bin/QuorlinRcSim.dll"
  for test in ShowsEveryLinkOfAHealthyReceiverAndSavesTheReport NamesTheFailingLink; do
    hold=$hold_dir/hold
    QUORLIN_CHECK_WINDOW_HOLD=$(windows_path "$hold") \
      "$quorlin_scripts/wine-run" --prefix "$prefix" "$bin/rckeys_check_window_test.exe" \
      --gtest_filter="CheckWindow.$test" >"$hold_dir/log" 2>&1 &
    runner=$!
    for _ in $(seq 600); do [ -f "$hold" ] && break; sleep 0.1; done
    [ -f "$hold" ] || { cat "$hold_dir/log" >&2; kill "$runner" 2>/dev/null; exit 1; }
    sleep 1  # the window manager's frame and the last paint
    screenshot "$out/check-window-$arch-$dpi-$test.png"
    rm -f "$hold"
    wait "$runner" || { cat "$hold_dir/log" >&2; exit 1; }
  done
  in_wine_prefix "$prefix" end_wineserver >/dev/null 2>&1 || true
done
rm -rf "$hold_dir"
ls -l "$out"
