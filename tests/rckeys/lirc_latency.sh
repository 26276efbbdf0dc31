#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The time from the library's key to the button's line at irw: rckeys_latency.exe serving LIRC
# under Wine, lircd --connect relaying to irw on this machine, irw's lines stamped as they come.
# Both stamps are the system time, which Wine and this machine share. A measurement, not a test.
# Usage: tests/rckeys/lirc_latency.sh BUILD_DIR [KEYS]   (built; registers the filters in its
# e2e prefix, as scripts/run-in-e2e-prefix does)
set -uo pipefail
build=$(realpath -- "${1:?usage: lirc_latency.sh BUILD_DIR [KEYS]}")
keys=${2:-200}
source=$(cd "$(dirname "$0")/../.." && pwd)
PATH=$PATH:/usr/sbin
work=$(mktemp -d)
children=()
trap 'for pid in "${children[@]}"; do kill "$pid" 2>/dev/null; done; rm -rf "$work"' EXIT
port=$((20000 + RANDOM % 40000))

timeout $((120 + keys)) "$source/scripts/run-in-e2e-prefix" "$build" rckeys_latency.exe --keys="$keys" \
  --lirc-port="$port" --await-clients=1 --arrivals >"$work/arrivals" 2>"$work/latency.err" &
latency=$!
for _ in $(seq 1 600); do irsend -a "127.0.0.1:$port" list "" "" >/dev/null 2>&1 && break; sleep 0.1; done
printf '[lircd]\nnodaemon = True\n' >"$work/lirc_options.conf"
: >"$work/lircd.conf"
lircd --nodaemon --options-file="$work/lirc_options.conf" --driver=file --device=/dev/null \
  --output="$work/lircd.socket" --pidfile="$work/lircd.pid" --logfile="$work/lircd.log" \
  --connect="127.0.0.1:$port" "$work/lircd.conf" &
children+=($!)
for _ in $(seq 1 100); do [ -S "$work/lircd.socket" ] && break; sleep 0.1; done
stdbuf -oL irw "$work/lircd.socket" | while read -r line; do echo "$EPOCHREALTIME $line"; done >"$work/irw" &
children+=($!)
wait "$latency" || { echo "lirc_latency: rckeys_latency failed" >&2; cat "$work/latency.err" >&2; exit 1; }
sleep 1
grep '^arrival ' "$work/arrivals" | cut -d' ' -f2 >"$work/sent"
grep 'KEY_CHANNELUP' "$work/irw" | cut -d' ' -f1 | tr -d . >"$work/got"
pairs=$(paste -d' ' "$work/sent" "$work/got" | awk 'NF == 2 { printf "%.3f\n", ($2 - $1) / 1000 }' | sort -n)
count=$(printf '%s\n' "$pairs" | grep -c .)
[ "$count" -gt 0 ] || { echo "lirc_latency: irw printed no line" >&2; exit 1; }
at() { printf '%s\n' "$pairs" | sed -n "$(awk -v n="$count" -v f="$1" 'BEGIN { i = int(f * (n - 1) + 0.5) + 1; print i }')p"; }
echo "WM_REMOTE_KEY at rckeys' window to the line at irw, through lircd --connect, $count of $(grep -c . "$work/sent") keys:"
echo "  p50 $(at 0.5) ms  p99 $(at 0.99) ms  max $(at 1) ms"
