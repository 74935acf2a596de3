#!/usr/bin/env bash
# The real command line on a machine that gives it too little: too few file
# descriptors, a lock folder it cannot use, a DIR without its separator, and a
# table of address-space limits. Each ends as any failure does: exit 2 with
# its Portuguese first line, or the whole report; never a signal, never half
# a document, never a guess at a cause it did not meet.
# Usage: scarce_means_test.sh PATH-TO-quelvarn-cli SCHEMA.sql ROWS.sql
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
program=$(realpath "$1") schema=$2 rows=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

mkdir -p "$work/gestao" "$work/locks"
create_database "$work/gestao/DATAGES.FDB" "$schema" "$rows"
write_installation "$work/gestao"
# The engine's lock files of this test alone, never the machine's.
export FIREBIRD_LOCK="$work/locks"

# Runs the program under the limits and settings given (a subshell's
# ulimit), its outputs in $work/out and $work/err; sets status.
run() {
  local limits=$1 ini=$2
  shift 2
  status=0
  (eval "$limits"; exec "$program" --ini "$ini" "$@") > "$work/out" 2> "$work/err" || status=$?
}

expect_refusal() {
  local name=$1 begins=$2
  [ "$status" = 2 ] || fail "$name: exit $status, not 2"
  [[ $(head -n 1 "$work/err") == "$begins"* ]] || fail "$name: the first line is: $(head -n 1 "$work/err")"
}

run "ulimit -n 8" "$work/gestao/USUALG.ini" --check
expect_refusal "eight file descriptors" "Este processo chegou ao limite de arquivos abertos ao mesmo tempo"

mkdir -p "$work/blocked/fb_init"
FIREBIRD_LOCK="$work/blocked" run ":" "$work/gestao/USUALG.ini" --check
expect_refusal "an engine lock file it cannot open" "O motor embutido do Firebird não pôde usar a sua pasta de travas"

printf '[BASE]\r\nDIR=%s\r\nLOCAL=\r\n' "$work/gestao" > "$work/no-separator.ini"
run ":" "$work/no-separator.ini" --check
expect_refusal "DIR without its separator" \
  "O arquivo do banco de dados \"$work/gestaoDATAGES.FDB\" não foi encontrado: DIR em USUALG.ini (\"$work/gestao\") não termina com uma barra"

# The least address space, in steps of 64 KB, in which the program starts at
# all. Below it the loader fails (exit 127), or the client library's own
# start, which runs before the program's first line, aborts: no program
# linked with that library can say either in its own words. The floor moves
# with every build, a few hundred KB either way; the limits below are taken
# from it up.
starting_floor_kb() {
  local kilobytes
  for ((kilobytes = 4096; kilobytes <= 65536; kilobytes += 64)); do
    (ulimit -v "$kilobytes"; exec "$program" --help) > /dev/null 2>&1 && { echo "$kilobytes"; return; }
  done
  echo "the program does not start within 64 MB" >&2
  exit 1
}
floor_kb=$(starting_floor_kb)
echo "the program starts from $floor_kb KB of address space"

# Address-space limits from the least the program starts in to enough for the
# whole check: every output ends whole at each. Through a server too, where
# the test command gives one: the client alone needs far less.
check_under_limits() {
  local ini=$1 where=$2 refused=0 read_whole=0
  shift 2
  local limits=("$floor_kb")
  for megabytes in "$@"; do
    [ $((megabytes * 1024)) -le "$floor_kb" ] || limits+=($((megabytes * 1024)))
  done
  for kilobytes in "${limits[@]}"; do
    for output in lines --json --nagios; do
      name="$where, $kilobytes KB, $output"
      arguments=(--check)
      [ "$output" = lines ] || arguments+=("$output")
      run "ulimit -v $kilobytes" "$ini" "${arguments[@]}"
      [ "$status" -lt 128 ] || { fail "$name: ended by signal $((status - 128))"; continue; }
      case $output in
        --json)
          python3 -c 'import json, sys; json.load(sys.stdin)' < "$work/out" 2>/dev/null ||
            fail "$name: standard output is no whole JSON document" ;;
        --nagios)
          [ "$(wc -l < "$work/out")" -ge 1 ] && [[ $(head -n 1 "$work/out") == "QUELVARN "* ]] ||
            fail "$name: no plugin line: $(head -c 200 "$work/out")" ;;
      esac
      [ "$output" = lines ] || continue
      case $status in
        2)
          refused=$((refused + 1))
          first=$(head -n 1 "$work/err")
          [[ $first == "Faltaram a este processo memória ou threads"* || $first == "Faltou memória a este processo"* ||
             $first == "O Firebird não pôde carregar a biblioteca ICU"* ]] ||
            fail "$name: a refusal that does not say memory: $first" ;;
        3)
          read_whole=$((read_whole + 1))
          [ "$(tail -n 1 "$work/out")" = "Atrasados: 38  Adiantados: 30  Em dia: 6  Falhas: 0" ] ||
            fail "$name: a check that ended 3 without its summary: $(tail -n 1 "$work/out")" ;;
        *) fail "$name: exit $status: $(head -n 1 "$work/err")" ;;
      esac
    done
  done
  [ "$refused" -gt 0 ] && [ "$read_whole" -gt 0 ] ||
    fail "$where: the limits did not reach both ends: $refused refused, $read_whole read whole"
  echo "$where: $refused limits refused, $read_whole read whole"
}
check_under_limits "$work/gestao/USUALG.ini" "embedded" 20 30 40 50 60 70 80 90 100 110 120 140 160 200 300 1000
if [ -n "${QUELVARN_TEST_FB_SERVER:-}" ]; then
  mkdir -p "$work/served"
  cp "$work/gestao/DATAGES.FDB" "$work/served/DATAGES.FDB"
  chmod 755 "$work"
  chmod 666 "$work/served/DATAGES.FDB"
  write_installation "$work/served" "$QUELVARN_TEST_FB_SERVER" "$QUELVARN_TEST_FB_PASSWORD"
  check_under_limits "$work/served/USUALG.ini" "through the server" 10 15 20 30 40 60 100 300 1000
fi

# A run under each limit: whatever it got through is reported as the
# database then holds it, and nothing else was changed.
cp "$work/gestao/DATAGES.FDB" "$work/pristine.FDB"
run ":" "$work/gestao/USUALG.ini" --check --json
cp "$work/out" "$work/pristine.json"
for megabytes in 40 60 80 90 100 110 120 140; do
  name="a run at $megabytes MB"
  cp "$work/pristine.FDB" "$work/gestao/DATAGES.FDB"
  run "ulimit -v $((megabytes * 1024))" "$work/gestao/USUALG.ini" --json
  cp "$work/out" "$work/run.json"
  case $status in 0|1|2) ;; *) fail "$name: exit $status"; continue ;; esac
  run ":" "$work/gestao/USUALG.ini" --check --json
  python3 - "$work/run.json" "$work/out" "$work/pristine.json" <<'PY' || fail "$name: what it reported is not what the database holds"
import json, sys
run = json.load(open(sys.argv[1]))
def values(path):
    return {entry["generator"]: entry["before"] for entry in json.load(open(path))["entries"]}
now, pristine = values(sys.argv[2]), values(sys.argv[3])
reported = {entry["generator"]: entry["after"] for entry in run["entries"] if entry["after"] is not None}
for generator, value in now.items():
    if value != reported.get(generator, pristine[generator]):
        sys.exit(f"{generator}: holds {value}, reported {reported.get(generator)}, was {pristine[generator]}")
PY
done

[ "$failures" = 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "every scarce means ended with its cause"
