#!/usr/bin/env bash
# The real program under an X server, started from a working folder that holds
# a decoy USUALG.ini: only the file beside the executable may count.
# Usage: executable_test.sh PATH-TO-quelvarn   (run under xvfb-run)
set -euo pipefail
unset QT_QPA_PLATFORM
program=$1
work=$(mktemp -d)
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

has_window() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
wait_for_window() {
  for _ in $(seq 1 100); do has_window "$1" && return 0; sleep 0.1; done
  echo "no window titled $1" >&2; return 1
}
create_database() {
  { echo "CREATE DATABASE '$1' USER 'SYSDBA';"; } | isql-fb -q -bail
}

mkdir -p "$work/installation" "$work/elsewhere"
cp "$program" "$work/installation/quelvarn"
create_database "$work/elsewhere/DATAGES.FDB"
printf '[BASE]\r\nDIR=%s/\r\nLOCAL=\r\n' "$work/elsewhere" > "$work/elsewhere/USUALG.ini"

# 1. No USUALG.ini beside the executable: the decoy, which would connect, is ignored.
cd "$work/elsewhere"
"$work/installation/quelvarn" & pid=$!
wait_for_window '^Error$'
has_window '^VOSKE - Quelvarn$' && { echo "the window came before the dialog" >&2; exit 1; }
dialog=$(xdotool search --onlyvisible --name '^Error$' | head -n 1)
xdotool windowfocus --sync "$dialog"
xdotool key Return
wait_for_window '^VOSKE - Quelvarn$'
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""

# 2. USUALG.ini beside the executable points at a real database; the decoy at none.
create_database "$work/installation/DATAGES.FDB"
printf '[BASE]\r\nDIR=%s/\r\nLOCAL=\r\n' "$work/installation" > "$work/installation/USUALG.ini"
printf '[BASE]\r\nDIR=/nonexistent/\r\nLOCAL=\r\n' > "$work/elsewhere/USUALG.ini"
"$work/installation/quelvarn" & pid=$!
wait_for_window '^VOSKE - Quelvarn$'
if has_window '^Error$' || has_window '^quelvarn$'; then echo "a failure was reported" >&2; exit 1; fi
echo "the program read only its own folder's USUALG.ini"
