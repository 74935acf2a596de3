#!/usr/bin/env bash
# The README's tables held to the real program, on sample installations as
# scripts/run.sh makes them:
# - each exit status of the command line and of the plugin is produced in a
#   case set up here, each case's status is in its table, and every status
#   the help names is in the command line's table;
# - each option of the options table is taken with what its "needs" column
#   names, and refused without it; every option the help names is there;
# - every JSON field the table names appears in the documents of a check, a
#   run and start failures, with a type the table gives, and every field those
#   documents hold is named;
# - the quick start's lines, run in order on one installation, end as their
#   comments say.
# A table is the first one after its marker line; its first column holds the
# status, option or field in backticks.
# Usage: readme_tables_test.sh PATH-TO-quelvarn-cli README.md SCHEMA.sql ROWS.sql
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
program=$(realpath "$1") readme=$2 schema=$3 rows=$4
command -v jq > /dev/null || { echo "jq is missing: the JSON documents cannot be read" >&2; exit 1; }
work=$(mktemp -d)
holder_pid=""
cleanup() {
  if [ -n "$holder_pid" ]; then
    exec 7>&- 8<&- || true
    kill "$holder_pid" 2>/dev/null || true
    wait "$holder_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The rows of the first table after the line MARKER, one a line, cells apart
# by the unit separator (so that an empty cell stays one), without the header
# and its rule. A "\|" stays in its cell as "|".
cell=$'\037'
table_after() {
  awk -v marker="$1" '
    $0 == marker { found = 1; next }
    found && /^\|/ { inside = 1; rows++; if (rows > 2) { gsub(/\\\|/, "\001"); print } ; next }
    inside { exit }
  ' "$readme" | sed -e 's/^| *//' -e 's/ *|$//' -e 's/ *| */\x1f/g' -e 's/\x01/|/g'
}
# What a cell holds in backticks, one a line.
in_backticks() { grep -oE '`[^`]+`' <<< "$1" | tr -d '`' || true; }

# --- Sample installations -------------------------------------------------

# Beside the sample: a SMALLINT key at 91.6 % of its range (a finding), a
# trigger that changes the value it draws (doubts), a generator nothing uses
# (untied); and, for the lagging one, a list table gone (a failed entry).
cat > "$work/extras.sql" <<'SQL'
CREATE TABLE T_FAIXA (ID SMALLINT NOT NULL PRIMARY KEY);
CREATE SEQUENCE GEN_FAIXA;
CREATE TABLE T_DUVIDA (ID BIGINT NOT NULL PRIMARY KEY);
CREATE SEQUENCE GEN_DUVIDA;
CREATE SEQUENCE GEN_SOLTO;
COMMIT;
SET TERM ^;
CREATE TRIGGER T_FAIXA_BI FOR T_FAIXA BEFORE INSERT AS BEGIN NEW.ID = GEN_ID(GEN_FAIXA, 1); END^
CREATE TRIGGER T_DUVIDA_BI FOR T_DUVIDA BEFORE INSERT AS BEGIN NEW.ID = GEN_ID(GEN_DUVIDA, 1) - 1000; END^
SET TERM ;^
COMMIT;
INSERT INTO T_FAIXA (ID) VALUES (0);
UPDATE T_FAIXA SET ID = 30000;
SET GENERATOR GEN_FAIXA TO 30000;
INSERT INTO T_DUVIDA (ID) VALUES (0);
SQL
echo "DROP TABLE CEST;" > "$work/missing-table.sql"
create_database "$work/sample.FDB" "$schema" "$rows"
create_database "$work/lagging.FDB" "$schema" "$rows" "$work/extras.sql" "$work/missing-table.sql"
create_database "$work/in-line.FDB" "$schema" "$rows" "$work/extras.sql"

# An installation as the README sets one up: the program linked into the
# folder that holds USUALG.ini, beside its database (SERVER empty: opened on
# this machine). Prints the link.
make_installation() {
  local name=$1 database=$2 server=${3:-} password=${4:-}
  rm -rf "${work:?}/$name"
  mkdir -p "$work/$name"
  cp "$work/$database.FDB" "$work/$name/DATAGES.FDB"
  write_installation "$work/$name" "$server" "$password"
  ln -s "$program" "$work/$name/quelvarn-cli"
  echo "$work/$name/quelvarn-cli"
}
# The one in line is the one with the extras after a run.
in_line=$(make_installation in-line in-line)
"$in_line" > /dev/null || fail "the run that brings the in-line installation into line ended with $?"
cp "$work/in-line/DATAGES.FDB" "$work/in-line.FDB"
closed_port=$(free_loopback_port)
# Each case starts from these, made anew: a run changes what it runs on.
fresh_installations() {
  lagging=$(make_installation lagging lagging)
  in_line=$(make_installation in-line in-line)
  missing=$(make_installation missing sample)
  rm "$work/missing/USUALG.ini"
  closed=$(make_installation closed sample "127.0.0.1/$closed_port")
}
fresh_installations

# The test command's server, for what only a second attachment shows: a run
# waiting for its turn while an attachment marked as a run that changes holds
# the database (isql, kept open through a FIFO).
server_cases=0
hold_database() {
  local database=$1 line
  mkfifo "$work/holder.in" "$work/holder.out"
  server_isql "$QUELVARN_TEST_FB_SERVER:$database" < "$work/holder.in" > "$work/holder.out" 2>&1 &
  holder_pid=$!
  exec 7> "$work/holder.in" 8< "$work/holder.out"
  echo "SELECT RDB\$SET_CONTEXT('USER_SESSION', 'QUELVARN_RUN', 'change') FROM RDB\$DATABASE;
        SELECT 'holding' FROM RDB\$DATABASE;" >&7
  while IFS= read -r -u 8 line; do
    case $line in holding*) return 0 ;; esac
  done
  return 1
}
release_database() {
  exec 7>&- 8<&-
  wait "$holder_pid" || true
  holder_pid=""
}
if [ -n "${QUELVARN_TEST_FB_SERVER:-}" ]; then
  server_cases=1
  served=$(make_installation served sample "$QUELVARN_TEST_FB_SERVER" "$QUELVARN_TEST_FB_PASSWORD")
  if ! hold_database "$work/served/DATAGES.FDB"; then
    fail "the holding attachment did not start: $(cat "$work/holder.out" 2>/dev/null || true)"
    server_cases=0
  fi
elif [ "${QUELVARN_TEST_REQUIRE_SERVER:-}" = 1 ]; then
  fail "no test server was started"
fi
set_turn_timeout() {
  write_installation "$work/served" "$QUELVARN_TEST_FB_SERVER" "$QUELVARN_TEST_FB_PASSWORD"
  printf 'TurnTimeout=%s\r\n' "$1" >> "$work/served/quelvarn.conf"
}

# A run waiting for its turn, stopped by that signal: its exit status.
stopped_while_waiting() {
  local signal=$1 line status=0 pid
  set_turn_timeout 3600
  rm -f "$work/waiting"
  mkfifo "$work/waiting"
  "$served" --raise-only > "$work/out" 2> "$work/waiting" 7>&- 8<&- &
  pid=$!
  exec 9< "$work/waiting"
  while IFS= read -r -u 9 line; do
    case $line in "Aguardando a vez"*) break ;; esac
  done
  kill -s "$signal" "$pid" 2>/dev/null || true
  wait "$pid" || status=$?
  exec 9<&-
  echo "$status"
}

# --- Exit statuses ----------------------------------------------------------

# Each case: its name, the status it must end with, and how it runs. Every
# status the program can give has a case; the server's cases run where the
# test command's server is.
status_cases=(
  "0|a check in line|command|$in_line --check"
  "1|a run with a list table gone|command|$lagging"
  "2|a check without USUALG.ini|command|$missing --check"
  "2|a check of a server nothing listens for|command|$closed --check"
  "3|a check with lagging generators|command|$lagging --check"
  "64|two modes|command|$in_line --check --dry-run"
  "74|a report to a full disk|command|$in_line --check > /dev/full"
  "75|a run whose turn does not come|turn|"
  "129|a run stopped by SIGHUP|signal|HUP"
  "130|a run stopped by SIGINT|signal|INT"
  "143|a run stopped by SIGTERM|signal|TERM"
)
plugin_cases=(
  "0|a check in line, warning from 95 %|command|$in_line --check --nagios -w 95"
  "1|a key at 91.6 % of its range|command|$in_line --check --nagios"
  "2|lagging generators|command|$lagging --check --nagios"
  "3|a usage error|command|$in_line --check --nagios --dry-run"
)

# Runs each case; says which statuses its table lacks, and which the table
# names that no case gives. Leaves the table's statuses in listed.
listed=""
check_statuses() {
  local marker=$1; shift
  local case status name kind how got given=" "
  listed=" $(table_after "$marker" | cut -d "$cell" -f1 | while IFS= read -r first; do in_backticks "$first"; done | tr '\n' ' ')"
  [ "$listed" != " " ] || { fail "no table after \"$marker\""; return; }
  for case in "$@"; do
    IFS='|' read -r status name kind how <<< "$case"
    given+="$status "
    case " $listed " in *" $status "*) ;; *) fail "\"$marker\": $name ends with $status, which the table lacks" ;; esac
    case $kind in
      command)
        fresh_installations
        got=0; bash -c "$how" > "$work/out" 2> "$work/err" 7>&- 8<&- || got=$? ;;
      turn | signal)
        [ "$server_cases" = 1 ] || { echo "skipped without the test server: $name"; continue; }
        if [ "$kind" = turn ]; then
          set_turn_timeout 1
          got=0; "$served" --raise-only --json > "$work/turn.json" 2> "$work/err" 7>&- 8<&- || got=$?
        else
          got=$(stopped_while_waiting "$how")
        fi ;;
    esac
    echo "$marker $name: $got"
    [ "$got" = "$status" ] || fail "\"$marker\": $name ended with $got, not $status: $(head -3 "$work/err")"
  done
  for status in $listed; do
    case "$given" in *" $status "*) ;; *) fail "\"$marker\": the table names $status, which no case gives" ;; esac
  done
}
check_statuses "The plugin's statuses:" "${plugin_cases[@]}"
check_statuses "## Exit statuses" "${status_cases[@]}"

# Every status the help's paragraph of exit statuses names ("95%" is a share).
"$program" --help > "$work/help"
for status in $(sed -n '/^Código de saída:/,$p' "$work/help" | grep -oE '[0-9]+%?' | grep -v '%'); do
  case " $listed " in *" $status "*) ;; *) fail "the help names exit status $status, which the README's table lacks" ;; esac
done

# --- Options ----------------------------------------------------------------

# A value for each placeholder the table writes after an option.
sample_value() {
  case $1 in
    FILE) echo "$work/in-line/USUALG.ini" ;;
    PCT) echo 90 ;;
    SECONDS) echo 10 ;;
    NAME) echo loja ;;
    *) return 1 ;;
  esac
}
named=" "
while IFS=$cell read -r first needs _; do
  while IFS= read -r written; do
    [ -n "$written" ] || continue
    read -r option placeholder <<< "$written"
    case $option in -*) ;; *) continue ;; esac
    named+="$option "
    arguments=("$option")
    if [ -n "$placeholder" ]; then
      value=$(sample_value "$placeholder") || { fail "option $option: no sample value for $placeholder"; continue; }
      arguments+=("$value")
    fi
    # shellcheck disable=SC2207  # the needs are single words
    companions=($(in_backticks "$needs" | tr '\n' ' '))
    # With --version, which outweighs what it is given, nothing runs: an
    # option the program takes, with what it needs, ends with 0. --version
    # itself goes with --help, which outweighs it.
    carrier=--version
    [ "$option" != --version ] || carrier=--help
    status=0
    "$program" "$carrier" "${companions[@]}" "${arguments[@]}" > "$work/out" 2> "$work/err" || status=$?
    [ "$status" = 0 ] || fail "option $written with ${companions[*]:-nothing}: status $status: $(head -1 "$work/err")"
    if [ ${#companions[@]} -gt 0 ]; then
      status=0
      "$program" "$carrier" "${arguments[@]}" > "$work/out" 2> "$work/err" || status=$?
      [ "$status" != 0 ] || fail "option $written is taken without ${companions[*]}, which the table says it needs"
    fi
  done < <(in_backticks "$first")
done < <(table_after "## Options")
[ "$named" != " " ] || fail "no table after \"## Options\""
for option in $(sed '/^Código de saída:/,$d' "$work/help" | grep -oE -- '(^|[^[:alnum:]-])--?[a-z][a-z-]*' | sed 's/^[^-]*//' | sort -u); do
  case "$named" in *" $option "*) ;; *) fail "the help names $option, which the README's options table lacks" ;; esac
done

# --- JSON fields --------------------------------------------------------------

documents=()
fresh_installations
json_of() {
  local name=$1; shift
  "$@" > "$work/$name.json" 2> "$work/err" || true
  if jq -e . "$work/$name.json" > /dev/null 2>&1; then documents+=("$work/$name.json"); else fail "$name: no JSON document"; fi
}
json_of check "$lagging" --check --json
json_of dry-run-raise "$lagging" --dry-run --raise-only --json
json_of run "$lagging" --json
json_of missing "$missing" --check --json
json_of closed "$closed" --json
if [ "$server_cases" = 1 ]; then
  if jq -e . "$work/turn.json" > /dev/null 2>&1; then documents+=("$work/turn.json"); else fail "the turn's run: no JSON document"; fi
  release_database
  json_of served-raise "$served" --raise-only --json
fi

# Every field of the documents as PATH<TAB>TYPE, arrays' members as "[]";
# a number that is whole is an integer.
jq -r 'paths as $p | select(($p[-1] | type) == "string")
  | [($p | map(if type == "number" then "[]" else "." + . end) | join("") | ltrimstr(".")),
     (getpath($p) | if type == "number" then (if . == floor then "integer" else "number" end) else type end)]
  | @tsv' "${documents[@]}" | sort -u > "$work/fields.found"
table_after "## The JSON document" | while IFS=$cell read -r field type _; do
  printf '%s\t%s\n' "$(in_backticks "$field" | head -1)" "$type"
done > "$work/fields.named"
[ -s "$work/fields.named" ] || fail "no table after \"## The JSON document\""

# A failure nothing foresaw cannot be caused from outside the program:
# runFailure's members are held by the test
# CommandLine.AFailureNothingForesawStillReportsTheChangesMadeBeforeIt.
not_caused="runFailure.kind runFailure.message"
while IFS=$'\t' read -r field type; do
  if ! cut -f1 "$work/fields.found" | grep -qxF -- "$field"; then
    case " $not_caused " in *" $field "*) ;; *) fail "the JSON table names $field, which no document holds" ;; esac
  fi
done < "$work/fields.named"
while IFS=$'\t' read -r field found; do
  type=$(awk -F'\t' -v field="$field" '$1 == field { print $2; exit }' "$work/fields.named")
  if [ -z "$type" ]; then
    [ "$field" = "${unnamed:-}" ] || fail "the JSON holds $field, which the README's table lacks"
    unnamed=$field
    continue
  fi
  # "integer or null", "array of objects": the first word of each alternative.
  allowed=" $(sed 's/ or /\n/g' <<< "$type" | awk '{ print $1 }' | tr '\n' ' ')"
  case $allowed in *" number "*) allowed+="integer " ;; esac
  case $allowed in *" $found "*) ;; *) fail "JSON $field holds a value of type $found, which the table's \"$type\" does not allow" ;; esac
done < "$work/fields.found"

# --- The quick start ------------------------------------------------------------

make_installation quick sample > /dev/null
steps=0
while IFS= read -r line; do
  command=${line%%#*} comment=${line#*#}
  expected=0
  if [[ $comment =~ exit\ status\ ([0-9]+) ]]; then expected=${BASH_REMATCH[1]}; fi
  status=0
  (cd "$work/quick" && bash -c "$command" > "$work/out" 2> "$work/err") || status=$?
  echo "quick start: $command-> $status"
  [ "$status" = "$expected" ] || fail "the quick start's '$command' ended with $status, not $expected: $(head -3 "$work/err")"
  steps=$((steps + 1))
done < <(awk '/^## Quick start/ { quick = 1 } /^## / && !/Quick start/ { quick = 0 }
  quick && /^```sh/ { inside = 1; next } /^```/ { inside = 0 } quick && inside && /^\.\/quelvarn-cli/' "$readme")
[ "$steps" -ge 2 ] || fail "the quick start's lines were not found ($steps)"

[ "$failures" -eq 0 ] || exit 1
if [ "$server_cases" = 0 ]; then
  echo "no test server (QUELVARN_TEST_FB_SERVER): the statuses of a turn and of a stop were not tried"
  exit 77
fi
echo "the README's tables hold for the program"
