#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# rckeys' LIRC server under Wine with LIRC's own programs from Debian's lirc package, the
# receiver simulator playing the demo remote: irsend lists the remote and its buttons; lircd
# --connect relays each button to a socket of its own, where irw prints every line in order and
# irexec runs a command for one button; a client that floods commands and reads nothing is
# dropped while irw goes on; a keymap read again sends SIGHUP; a second rckeys on the same port
# says so and still does what its keymap says; a bad [buttons] line is reported with its line;
# lircd logs no error when rckeys exits or a reload stops its server, and connects again.
# Usage: lirc_peers_test.sh BUILD_DIR SOURCE_DIR   (built, with the e2e prefix's filters registered)
# KEEP=1 keeps the run's files even when it passes.
set -uo pipefail
build=$(realpath -- "${1:?usage: lirc_peers_test.sh BUILD_DIR SOURCE_DIR}")
source=$(realpath -- "${2:?usage: lirc_peers_test.sh BUILD_DIR SOURCE_DIR}")
. "$source/scripts/common"
unset QUORLIN_WINEDEBUG
prefix=$build/wine/e2e
rckeys=$build/bin/rckeys.exe
for program in irsend irw irexec lircd; do
  command -v "$program" >/dev/null || PATH=$PATH:/usr/sbin
  command -v "$program" >/dev/null || { echo "FAIL $program is missing: scripts/setup installs lirc"; exit 1; }
done

# Each run its own folder, its own port and its own lircd files. The folder is a short one of
# its own, whatever the checkout's path: a Unix socket's path (lircd's) holds 108 bytes.
work=$(mktemp -d /tmp/qrc-lirc.XXXXXX)
children=()
passed=
cleanup() {
  local pid
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null; done
  sleep 0.5
  for pid in "${children[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  kill "$watchdog" 2>/dev/null
  # A failed run's files stay for a look.
  if [ -n "$passed" ]; then rm -rf "$work"; else echo "  the run's files: $work"; fi
}
trap cleanup EXIT
# The watchdog: the whole run within 150 s, each step within its own limit below.
(
  sleep 150 >/dev/null 2>&1 &
  sleeper=$!
  trap 'kill $sleeper; exit 0' TERM
  wait $sleeper
  echo "WATCHDOG: lirc_peers_test.sh did not finish within 150 s"
  kill -TERM $$
) &
watchdog=$!
trap 'exit 124' TERM
# A write to a client that rckeys dropped fails; it does not end the test.
trap '' PIPE

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=
for _ in $(seq 1 50); do
  candidate=$((20000 + RANDOM % 40000))
  listening "$candidate" || { port=$candidate; break; }
done
[ -n "$port" ] || { echo "FAIL no free port"; exit 1; }

# until SECONDS COMMAND...: true once COMMAND succeeds, tried every 100 ms.
until_true() {
  local end=$((SECONDS + $1))
  shift
  while [ $SECONDS -lt $end ]; do "$@" && return 0; sleep 0.1; done
  return 1
}

# The keymap: the default one with the server on, on this run's port; volume down's repeat
# counted within 2 s.
sed -e 's/^enabled=0/enabled=1/' -e "s/^port=8765/port=$port/" -e 's/^repeat_ms=250/repeat_ms=2000/' \
  "$source/rckeys/default.ini" >"$work/rckeys.ini"
# The demo remote four times over after 4 s (time for the clients to connect), then volume down
# held: its second code is a repeat.
{
  echo "wait 4000"
  for _ in 1 2 3 4; do grep -v '^wait 500$' "$source/rcmon/demo.rcsim"; echo "wait 4000"; done
  printf 'code 0x00FF11EE\nwait 200\ncode 0x00FF11EE\n'
} >"$work/play.rcsim"
keys=22
in_wine_prefix "$prefix" true || exit 1

# A bad line in [buttons] is reported with its line, as any keymap line is, and nothing runs.
sed 's/^0x10=KEY_VOLUMEUP$/0x10=KEY_VOLUP/' "$work/rckeys.ini" >"$work/bad.ini"
bad_line=$(grep -n '^0x10=KEY_VOLUP$' "$work/bad.ini" | cut -d: -f1)
timeout 60 "$source/scripts/wine-run" --prefix "$prefix" "$rckeys" --dry-run --keymap "$(windows_path "$work/bad.ini")" \
  --timeout 20 >"$work/bad.out" 2>"$work/bad.err"
status=$?
if [ $status -eq 2 ] && [ ! -s "$work/bad.out" ] &&
  [ "$(cat "$work/bad.err")" = "rckeys: $(windows_path "$work/bad.ini"):$bad_line: \"KEY_VOLUP\" is not a button name of LIRC's namespace, such as KEY_POWER (irrecord --list-namespace lists them)" ]; then
  pass "a bad [buttons] line is reported with its line"
else fail "bad [buttons] line: status $status"; show_output "$work/bad.out" "$work/bad.err"; fi
"$source/scripts/wine-run" --prefix "$prefix" "$rckeys" --dry-run --keymap "$(windows_path "$work/rckeys.ini")" \
  --script "$(windows_path "$work/play.rcsim")" --count $keys --timeout 90 >"$work/rckeys.out" 2>"$work/rckeys.err" &
rckeys_pid=$!
children+=("$rckeys_pid")

served() { timeout 5 irsend -a "127.0.0.1:$port" list "" "" >/dev/null 2>&1; }
if until_true 60 served; then pass "rckeys serves on 127.0.0.1:$port"; else fail "rckeys does not serve on $port"; exit 1; fi

# irsend: the remote, then its buttons.
timeout 10 irsend -a "127.0.0.1:$port" list "" "" >"$work/list.out" 2>"$work/list.err"
if [ "$(cat "$work/list.out" "$work/list.err")" = "quorlin" ]; then pass "irsend list lists the remote"
else fail "irsend list \"\" \"\""; show_output "$work/list.out" "$work/list.err"; fi
timeout 10 irsend -a "127.0.0.1:$port" list quorlin "" >"$work/buttons.out" 2>"$work/buttons.err"
expected_buttons=$(sed -n '/^\[buttons\]/,$p' "$source/rckeys/default.ini" | grep '^0x' |
  while IFS='=' read -r key name; do printf '%016x %s\n' "$key" "$name"; done | sort)
if [ "$(grep . "$work/buttons.out" "$work/buttons.err" -h | sort)" = "$expected_buttons" ]; then
  pass "irsend list quorlin lists every button with its code"
else fail "irsend list quorlin \"\""; show_output "$work/buttons.out" "$work/buttons.err"; fi
timeout 10 irsend -a "127.0.0.1:$port" send_once quorlin KEY_MUTE >"$work/send.out" 2>"$work/send.err"
status=$?
if [ $status -ne 0 ] && grep -q 'no transmitter' "$work/send.out" "$work/send.err"; then pass "irsend send_once fails, saying why"
else fail "irsend send_once: status $status"; show_output "$work/send.out" "$work/send.err"; fi

# lircd, connected to rckeys, with a socket, options, pid and log of this run's own.
printf '[lircd]\nnodaemon = True\n' >"$work/lirc_options.conf"
: >"$work/lircd.conf"
lircd --nodaemon --options-file="$work/lirc_options.conf" --driver=file --device=/dev/null \
  --output="$work/lircd.socket" --pidfile="$work/lircd.pid" --logfile="$work/lircd.log" \
  --connect="127.0.0.1:$port" "$work/lircd.conf" >"$work/lircd.stdout" 2>&1 &
children+=($!)
if until_true 10 test -S "$work/lircd.socket"; then pass "lircd --connect is up"
else fail "lircd did not make its socket"; indented "$work/lircd.log" "$work/lircd.stdout"; exit 1; fi
irw "$work/lircd.socket" >"$work/irw.out" 2>"$work/irw.err" &
children+=($!)
cat >"$work/lircrc" <<LIRCRC
begin
    prog = irexec
    button = KEY_MUTE
    config = echo mute >>"$work/irexec.out"
end
LIRCRC
LIRC_SOCKET_PATH=$work/lircd.socket LIRC_OPTIONS_PATH=$work/lirc_options.conf \
  irexec "$work/lircrc" >"$work/irexec.stdout" 2>&1 &
children+=($!)

# A client that floods rckeys with commands and reads none of the answers: dropped, once the
# first button has reached irw, while irw goes on. rckeys reads its commands only as it takes
# the answers, and drops it once the system has taken none of them for 5 s; 30,000 LISTs ask
# more than the system's buffers hold.
until_true 30 grep -q . "$work/irw.out"
exec {flood}<>"/dev/tcp/127.0.0.1/$port"
timeout 40 bash -c 'for _ in $(seq 1 300); do printf "LIST quorlin\n%.0s" $(seq 1 100) || exit 0; done' >&"$flood" 2>/dev/null &
flooder=$!
children+=("$flooder")
# The writer ends once it has written everything, or its writes fail after the drop. Then, past
# the 5 s, what reads the connection meets its end at once.
wait "$flooder"
sleep 6
if timeout 5 cat <&"$flood" >/dev/null 2>&1 || [ $? -ne 124 ]; then pass "the client that reads nothing is dropped"
else fail "the client that reads nothing is still connected"; fi
exec {flood}>&-
# A reader of rckeys' own gets SIGHUP when the keymap is read again.
exec {reader}<>"/dev/tcp/127.0.0.1/$port"
echo "; read again" >>"$work/rckeys.ini"
if timeout 10 grep -q -m1 -x SIGHUP <&"$reader"; then pass "the keymap read again sends SIGHUP"
else fail "no SIGHUP after the keymap changed"; fi
exec {reader}>&-

# A second rckeys on the port: it says so, and its keys still do what the keymap says.
printf 'code 0x00FF0DF2\n' >"$work/one.rcsim"
timeout 60 "$source/scripts/wine-run" --prefix "$prefix" "$rckeys" --dry-run \
  --keymap "$(windows_path "$work/rckeys.ini")" --script "$(windows_path "$work/one.rcsim")" --count 1 \
  --timeout 40 >"$work/second.out" 2>"$work/second.err"
status=$?
if [ $status -eq 0 ] && grep -qx "rckeys: the LIRC server is off: 127.0.0.1:$port is in use by the rckeys already running; it tries again every 3 s, and the keys still do what the keymap says" "$work/second.err" &&
  grep -qE '^key 0x0D -> VK_VOLUME_MUTE \([^)]*\)$' "$work/second.out"; then
  pass "a second rckeys on the port says the running rckeys has it, and its key goes to its action"
else fail "second rckeys: status $status"; show_output "$work/second.out" "$work/second.err"; fi

wait "$rckeys_pid"
status=$?
if [ $status -eq 0 ] && [ ! -s "$work/rckeys.err" ]; then pass "rckeys took its $keys keys"
else fail "rckeys: status $status"; show_output "$work/rckeys.out" "$work/rckeys.err"; fi
sleep 1
cp "$work/lircd.log" "$work/lircd.exit.log"

# Every key's line: the dry run's names in order, with lircd's line for each as irw prints it.
expected_lines=$(sed -n 's/^key 0x\(..\) -> .* + lirc \(KEY_[A-Z0-9_]*\)$/\1 \2/p' "$work/rckeys.out" |
  { previous=; while read -r key name; do
      repeat=00
      [ "$key" = 11 ] && [ "$previous" = 11 ] && repeat=01
      printf '%016x %s %s quorlin\n' "0x$key" "$repeat" "$name"
      previous=$key
    done; })
if [ "$(printf '%s\n' "$expected_lines" | grep -c .)" -eq $keys ]; then pass "the dry run names each key's button"
else fail "the dry run's lines"; indented "$work/rckeys.out"; fi
sleep 1
# lircd passes SIGHUP on to its own clients.
if grep -qx SIGHUP "$work/irw.out"; then pass "lircd passed the SIGHUP on to irw"; else fail "irw saw no SIGHUP"; fi
grep -vx -e BEGIN -e SIGHUP -e END "$work/irw.out" >"$work/irw.buttons"
got=$(grep -c . "$work/irw.buttons")
# irw connected during the first keys at worst: what it printed is the end of the whole.
if [ "$got" -ge $((keys - 5)) ] && [ "$(printf '%s\n' "$expected_lines" | tail -n "$got")" = "$(cat "$work/irw.buttons")" ]; then
  pass "irw printed each of the last $got buttons in order, held volume down as a repeat"
else
  fail "irw's lines"; echo "  expected the end of:"; printf '%s\n' "$expected_lines" | indented; echo "  irw:"; indented "$work/irw.out" "$work/irw.err"
fi
if [ -s "$work/irexec.out" ] && [ "$(sort -u "$work/irexec.out")" = mute ]; then
  pass "irexec ran its command for KEY_MUTE, $(grep -c . "$work/irexec.out") times, and for nothing else"
else fail "irexec"; indented "$work/irexec.stdout" "$work/lircd.log"; fi

# lircd logs the close of the connection at rckeys' exit as no error.
lircd_errors() { sed -n '/Connected to 127.0.0.1/,$p' "$1" | grep -E 'Error|bad send packet'; }
if ! lircd_errors "$work/lircd.exit.log" >/dev/null; then pass "lircd logged no error when rckeys exited"
else fail "lircd's log when rckeys exited:"; lircd_errors "$work/lircd.exit.log" | indented; fi

# Again with a reload that stops the server (the client limit changed) and starts it anew: lircd
# logs no error, and connects again.
connected() { [ "$(grep -c 'Connected to 127.0.0.1' "$work/lircd.log")" -ge "$1" ]; }
printf 'wait 30000\ncode 0x00FF0DF2\n' >"$work/late.rcsim"
"$source/scripts/wine-run" --prefix "$prefix" "$rckeys" --dry-run --keymap "$(windows_path "$work/rckeys.ini")" \
  --script "$(windows_path "$work/late.rcsim")" --count 1 --timeout 60 >"$work/again.out" 2>"$work/again.err" &
again_pid=$!
children+=("$again_pid")
if until_true 40 connected 2; then
  cp "$work/lircd.log" "$work/lircd.before-reload.log"
  sed -i 's/^clients=16$/clients=15/' "$work/rckeys.ini"
  if until_true 30 connected 3; then pass "lircd connected again after the reload"
  else fail "lircd did not connect again after the reload"; fi
  if ! lircd_errors "$work/lircd.log" >/dev/null; then pass "lircd logged no error at the reload"
  else fail "lircd's log at the reload:"; lircd_errors "$work/lircd.log" | indented; fi
else fail "lircd did not connect to the second run of rckeys"; indented "$work/lircd.log"; fi
wait "$again_pid"

[ "$failures" -eq 0 ] && [ -z "${KEEP:-}" ] && passed=1
[ -n "$passed" ]
