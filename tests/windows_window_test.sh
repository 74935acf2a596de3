#!/usr/bin/env bash
# The Windows window, quelvarn.exe, run under wine on a virtual display of
# its own (Xvfb), from the zip's folder of one width, beside USUALG.ini and
# the business application's own fbclient.dll of the other width, against the
# test command's Firebird server through the zip's fbclient.dll of its own
# width, the application's left as it was. A probe of ours
# (tests/windows/window_probe.cpp), a Windows program in the same wine,
# reads the window and its message boxes and clicks as a user would:
#   - the window's size, caption and controls in their stored places, the
#     connection said in Label1, and a screenshot of that size;
#   - a run ending with "Atualização Concluída!", the bar full in its orange,
#     every generator in line after it;
#   - one Error dialog per missing table, the run going on after each;
#   - a close in the middle of a run: the run ends after the statement in
#     progress, nothing after it is changed, the window and program end;
#   - without any fbclient.dll, a message box that says so.
# Usage: windows_window_test.sh THE-WINDOWS-ZIP 32|64 LINUX-quelvarn-cli SCHEMA.sql ROWS.sql WINDOWS-TEST-PROGRAMS
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
zip=$(realpath "$1") bits=$2 linux_program=$(realpath "$3") schema=$4 rows=$5 test_programs=$(realpath "$6")

if [ -z "${QUELVARN_TEST_FB_SERVER:-}" ]; then
  [ "${QUELVARN_TEST_REQUIRE_SERVER:-}" = 1 ] && { echo "no test server was started" >&2; exit 1; }
  echo "no test server (QUELVARN_TEST_FB_SERVER): skipped"
  exit 0
fi
server_address=$QUELVARN_TEST_FB_SERVER server_password=$QUELVARN_TEST_FB_PASSWORD

work=$(mktemp -d /tmp/quelvarn-wine-window.XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Each width's programs are started by wine's loader of that width, as
# Windows starts them: through the other one, a program of its own console
# would share it with the loader's process.
wine=/usr/lib/wine/wine64
[ "$bits" = 64 ] || wine=/usr/lib/wine/wine
display_pid=""
cleanup() {
  /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  [ -z "$display_pid" ] || kill "$display_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A display of its own: Xvfb picks a free number and tells it.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/display" > /dev/null 2>&1 &
display_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
"$wine" wineboot --init > /dev/null 2>&1 || true
# A path as Windows programs are given it.
windows_path() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }

probe() { "$wine" "$test_programs/window_probe.exe" "$@" | tr -d '\r'; }

# The installation: the window of this width and its client library beside
# USUALG.ini and the application's client library, of the other width.
(cd "$work" && cmake -E tar xf "$zip")
packed="$work/$(basename "$zip" .zip)"
installation="$work/Loja São João"
mkdir -p "$installation"
cp -r "$packed/$bits-bits/quelvarn.exe" "$packed/$bits-bits/cliente-firebird" "$installation/"
cp "$packed/$((96 - bits))-bits/cliente-firebird/fbclient.dll" "$installation/"
applications_library=$(sha256sum < "$installation/fbclient.dll")
write_installation "$installation" "$server_address" "$server_password"
fresh_database() { create_database "$installation/DATAGES.FDB" "$schema" "$rows" "$@"; }
address="$server_address:$installation/DATAGES.FDB"
started=""
start_window() {
  "$wine" "$installation/quelvarn.exe" > "$work/window.out" 2> "$work/window.err" &
  started=$!
}
# The program ends on its own within the bound, with 0.
ends_with_zero() {
  local what=$1 status=0
  probe gone || fail "$what: the window is still there"
  for _ in $(seq 1 200); do kill -0 "$started" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$started" 2>/dev/null && { fail "$what: the program did not end"; kill "$started"; }
  wait "$started" || status=$?
  [ "$status" = 0 ] || fail "$what: the program ended with $status"
}
# A pixel of a 24-bit BMP, counted from the top left, as R,G,B.
pixel() {
  python3 -c 'import struct, sys
data = open(sys.argv[1], "rb").read()
offset, = struct.unpack_from("<I", data, 10)
width, height = struct.unpack_from("<ii", data, 18)
x, y = int(sys.argv[2]), int(sys.argv[3])
row = (width * 3 + 3) & ~3
b, g, r = data[offset + (height - 1 - y) * row + x * 3: offset + (height - 1 - y) * row + x * 3 + 3]
print(f"{r},{g},{b}")' "$@"
}
bmp_size() { python3 -c 'import struct, sys; print("%dx%d" % struct.unpack_from("<ii", open(sys.argv[1], "rb").read(), 18))' "$1"; }
# A control's line in the probe's account of the window, by its id.
control() { awk -v id="$2" '$1 == "control" && $2 == id' "$1"; }
expect_control() {
  local file=$1 id=$2 pattern=$3 line
  line=$(control "$file" "$id")
  [[ "$line" =~ $pattern ]] || fail "control $id: '$line' is not '$pattern'"
}
version=$(project_version)

# 1. Connected: the window as stored, its connection said.
fresh_database
start_window
probe window > "$work/connected"
grep -qx 'client 457x177' "$work/connected" || fail "the client area: $(grep client "$work/connected")"
grep -qx 'caption VOSKE - Quelvarn' "$work/connected" || fail "the caption: $(grep caption "$work/connected")"
expect_control "$work/connected" 0 '^control 0 Static shown enabled 392,110,73,75 $'
expect_control "$work/connected" 100 '^control 100 Static shown enabled 16,101,425,11 $'
expect_control "$work/connected" 101 '^control 101 Button shown enabled 200,144,75,25 Atualizar$'
expect_control "$work/connected" 200 "^control 200 Static shown enabled 16,78,[0-9]+,1[0-9] IP: $server_address  Base: $installation/\$"
expect_control "$work/connected" 201 '^control 201 Static hidden enabled 16,115,[0-9]+,1[0-9] lbProgresso$'
expect_control "$work/connected" 202 '^control 202 Static hidden enabled [0-9]+,115,[0-9]+,1[0-9] lbParcial$'
expect_control "$work/connected" 203 '^control 203 Static shown enabled 16,62,(7[3-9]|[89][0-9]|1[0-9][0-9]),1[0-9] Conectado em:$'
expect_control "$work/connected" 204 '^control 204 Static shown enabled 16,11,[0-9]+,2[0-9] Quelvarn$'
expect_control "$work/connected" 205 "^control 205 Static shown enabled 250,20,[0-9]+,1[0-9] v $version\$"
# lbParcial keeps its right edge, 441, whatever width its text takes.
[[ "$(control "$work/connected" 202)" =~ ([0-9]+),115,([0-9]+), ]] &&
  [ $((BASH_REMATCH[1] + BASH_REMATCH[2])) = 441 ] || fail "lbParcial's right edge: $(control "$work/connected" 202)"
probe shot "$(windows_path "$work/connected.bmp")"
[ "$(bmp_size "$work/connected.bmp")" = 457x177 ] || fail "the screenshot: $(bmp_size "$work/connected.bmp")"
[ "$(pixel "$work/connected.bmp" 30 106)" != "255,128,0" ] || fail "the bar is filled before any run"
echo "ran: the connected window"

# 2. A full run: the completion dialog, the bar full, every generator in line.
probe click
probe dialog > "$work/dialog"
grep -qx 'Information: Atualização Concluída!' "$work/dialog" || fail "the run's end: $(cat "$work/dialog")"
probe ok
# The message box stood over the bar's middle, which the virtual display,
# having no compositor, keeps black: the bar is looked at beside it.
probe shot "$(windows_path "$work/done.bmp")"
for x in 16 60 420 440; do
  [ "$(pixel "$work/done.bmp" "$x" 106)" = "255,128,0" ] || fail "the bar at x=$x after the run: $(pixel "$work/done.bmp" "$x" 106)"
done
probe window > "$work/done"
expect_control "$work/done" 101 '^control 101 Button shown disabled 200,144,75,25 Atualizar$'
expect_control "$work/done" 202 '^control 202 Static shown enabled [0-9]+,115,[0-9]+,1[0-9] 73/73$'
probe close
ends_with_zero "a full run"
timeout 60 "$linux_program" --ini "$installation/USUALG.ini" --check --all --json > "$work/after.json" || true
[ "$(jq '[.entries[] | select(.state != "em dia")] | length' "$work/after.json")" = 0 ] ||
  fail "after the run, not every generator is in line: $(jq -c '[.entries[] | select(.state != "em dia") | {generator, state}]' "$work/after.json")"
echo "ran: a full run"

# 3. Two missing tables: one Error dialog each, in the list's order, and the
#    run goes on to its end.
fresh_database
printf 'DROP TABLE ANOTACOES;\nDROP TABLE CONFIG_CST;\nCOMMIT;\n' | server_isql "$address"
start_window
probe click
for generator in GEN_ANOTACOES_ID GEN_CONFIG_CST_ID; do
  probe dialog > "$work/dialog"
  grep -q "^Error: Erro ao atualizar Generator $generator\$" "$work/dialog" ||
    fail "the missing table of $generator: $(head -c 300 "$work/dialog")"
  probe ok
  sleep 0.5
done
probe dialog > "$work/dialog"
grep -qx 'Information: Atualização Concluída!' "$work/dialog" || fail "after the missing tables: $(cat "$work/dialog")"
probe ok
probe close
ends_with_zero "missing tables"
echo "ran: two missing tables"

# 4. A close in the middle of a run, held at CONFIG_CST's statement: once
#    that statement returns, the window goes, the run ends, no dialog comes,
#    and no generator after it moves; those before it are set as a full run
#    sets them (step 2's values).
fresh_database "$repo/tests/data/gate-at-config-cst.sql"
# The values are read through the server apart from the program (the gate
# holds any check's reading of CONFIG_CST); a generator's value in such a file:
value_of() { grep "^$2=" "$1" | cut -d= -f2; }
generator_values "$address" > "$work/before.values"
start_window
probe click
for _ in $(seq 1 300); do [ "$(generator_value "$address" TEST_GATE_ARRIVED)" = 1 ] && break; sleep 0.1; done
probe close
generator_value "$address" TEST_GATE_OPEN 1 > /dev/null
ends_with_zero "a close during a run"
generator_values "$address" > "$work/closed.values"
position=0
while read -r generator set_by_a_full_run; do
  position=$((position + 1))
  if [ "$position" -le 19 ]; then
    [ "$(value_of "$work/closed.values" "$generator")" = "$set_by_a_full_run" ] ||
      fail "a close during a run: entry $position, $generator, was not set"
  elif [ "$position" -ge 21 ]; then
    [ "$(value_of "$work/closed.values" "$generator")" = "$(value_of "$work/before.values" "$generator")" ] ||
      fail "a close during a run: entry $position, $generator, moved after the statement in progress"
  fi
done < <(jq -r '.entries[] | "\(.generator) \(.before)"' "$work/after.json")
echo "ran: a close during a run"

[ "$(sha256sum < "$installation/fbclient.dll")" = "$applications_library" ] ||
  fail "the application's fbclient.dll was changed"

# 5. No client library beside the program: a message box says so.
rm -r "$installation/fbclient.dll" "$installation/cliente-firebird"
start_window
probe dialog > "$work/dialog"
# Captioned with the application's title, from quelvarn.exe.
grep -q '^quelvarn: A biblioteca cliente do Firebird, fbclient.dll, não foi encontrada na pasta do programa' \
  "$work/dialog" || fail "without fbclient.dll: $(cat "$work/dialog")"
probe ok
probe window > "$work/nolibrary"
expect_control "$work/nolibrary" 101 '^control 101 Button shown disabled 200,144,75,25 Atualizar$'
probe close
ends_with_zero "without fbclient.dll"
echo "ran: without fbclient.dll"

[ "$failures" -eq 0 ] || exit 1
echo "the Windows window under wine does what the window does"
