#!/usr/bin/env bash
# The real program under an X server, started from a working folder that holds
# a decoy USUALG.ini: only the file beside the executable may count.
# Usage: executable_test.sh PATH-TO-quelvarn SCHEMA.sql ROWS.sql   (run under xvfb-run)
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
unset QT_QPA_PLATFORM
program=$1
work=$(mktemp -d)
pid=""
cleanup() { [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

has_window() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
wait_for_window() {
  for _ in $(seq 1 100); do has_window "$1" && return 0; sleep 0.1; done
  echo "no window titled $1" >&2; return 1
}
gone_within() {  # tenths of a second
  for _ in $(seq 1 "$1"); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}
# SIGTERM closes the window; a window that swallows it fails the test instead of hanging it.
stop_window() {
  kill "$pid"
  gone_within 20 || { echo "the window outlived SIGTERM" >&2; kill -KILL "$pid"; exit 1; }
  wait "$pid" 2>/dev/null || true
  pid=""
}
# Under load the X server can be slow to take a connection: each window
# starts only once the display answers.
start_window() {
  for _ in $(seq 1 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
  "$work/installation/quelvarn" & pid=$!
}

mkdir -p "$work/installation" "$work/elsewhere"
cp "$program" "$work/installation/quelvarn"
create_database "$work/elsewhere/DATAGES.FDB"
write_installation "$work/elsewhere"

# 1. No USUALG.ini beside the executable: the decoy, which would connect, is ignored.
cd "$work/elsewhere"
start_window
wait_for_window '^Error$'
has_window '^VOSKE - Quelvarn$' && { echo "the window came before the dialog" >&2; exit 1; }
dialog=$(xdotool search --onlyvisible --name '^Error$' | head -n 1)
xdotool windowfocus --sync "$dialog"
xdotool key Return
wait_for_window '^VOSKE - Quelvarn$'
stop_window

# 2. USUALG.ini beside the executable points at a real database; the decoy at none.
create_database "$work/installation/DATAGES.FDB"
write_installation "$work/installation"
write_installation "$work/elsewhere"
start_window
wait_for_window '^VOSKE - Quelvarn$'
if has_window '^Error$' || has_window '^quelvarn$'; then echo "a failure was reported" >&2; exit 1; fi
echo "the program read only its own folder's USUALG.ini"
stop_window
rm -f "$work/installation/DATAGES.FDB"

# 3. SIGINT and SIGTERM are close requests: idle, the window closes at once;
#    during a run, the run stops after the entry in progress, with no dialog.
#    Through the test command's server, so that this script can watch the run:
#    entry 20 waits at a gate until the signal has been sent.
if [ -z "${QUELVARN_TEST_FB_SERVER:-}" ]; then
  [ "${QUELVARN_TEST_REQUIRE_SERVER:-}" = 1 ] && { echo "the test command's server is missing" >&2; exit 1; }
  echo "no Firebird server given (QUELVARN_TEST_FB_SERVER): the signal cases are skipped"; exit 77
fi
schema=$2; rows=$3
database="$work/installation/DATAGES.FDB"
address="$QUELVARN_TEST_FB_SERVER:$database"
value_of() { generator_value "$address" "$1"; }  # a generator's current value
create_gated_database() {
  { echo "CREATE DATABASE '$address';"; cat "$schema" "$rows" "$repo/tests/data/gate-at-config-cst.sql"; } |
    server_isql -bail
}
wait_for_gate() {
  for _ in $(seq 1 200); do [ "$(value_of TEST_GATE_ARRIVED)" != 0 ] && return 0; sleep 0.1; done
  echo "the run never reached the gate" >&2; return 1
}
write_installation "$work/installation" "$QUELVARN_TEST_FB_SERVER" "$QUELVARN_TEST_FB_PASSWORD"
for signal in TERM INT; do
  create_gated_database
  [ "$(value_of CTE_QTDS_CARGA_GEN)" = 1 ] && [ "$(value_of TIPO_61_ID)" = 900 ]
  start_window
  wait_for_window '^VOSKE - Quelvarn$'
  kill -s "$signal" "$pid"
  gone_within 20 || { echo "idle window outlived SIG$signal" >&2; exit 1; }
  wait "$pid" || { echo "idle window exited with $? on SIG$signal" >&2; exit 1; }
  pid=""

  start_window
  wait_for_window '^VOSKE - Quelvarn$'
  window=$(xdotool search --onlyvisible --name '^VOSKE - Quelvarn$' | head -n 1)
  xdotool windowfocus --sync "$window"
  xdotool key space   # the button has the focus
  wait_for_gate
  kill -s "$signal" "$pid"
  generator_value "$address" TEST_GATE_OPEN 1 >/dev/null
  gone_within 100 || { echo "the window outlived SIG$signal during a run" >&2; exit 1; }
  pid=""
  if has_window '^Error$' || has_window '^Information$'; then echo "a dialog came after SIG$signal" >&2; exit 1; fi
  # The first entry was set, the last never reached.
  [ "$(value_of CTE_QTDS_CARGA_GEN)" = 3 ] || { echo "the run had not started" >&2; exit 1; }
  [ "$(value_of TIPO_61_ID)" = 900 ] || { echo "the run went on after SIG$signal" >&2; exit 1; }
  echo "DROP DATABASE;" | server_isql "$address"
done
echo "SIGINT and SIGTERM closed the window, idle and during a run"
