#!/usr/bin/env bash
# The README's command-line examples, run as written on the sample
# installation that scripts/run.sh makes: each example with its output shown
# must print those lines (in that order, "..." standing for any), and each
# line of the list of modes must end as its comment says.
# Usage: readme_examples_test.sh PATH-TO-quelvarn-cli README.md SCHEMA.sql ROWS.sql
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
program=$(realpath "$1") readme=$2 schema=$3 rows=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

create_database "$work/pristine.FDB" "$schema" "$rows"
# An installation as the README sets one up: the program linked into the
# folder that holds USUALG.ini, its database there, opened on this machine.
make_installation() {
  mkdir -p "$work/$1"
  cp "$work/pristine.FDB" "$work/$1/DATAGES.FDB"
  write_installation "$work/$1"
  ln -sf "$program" "$work/$1/quelvarn-cli"
}

# Every fenced block that shows a command ("$ quelvarn-cli …") and its
# output, as files: the command's line, then the lines shown.
awk -v dir="$work" '
  /^```/ { if (inside) { inside = 0; close(file) } else { inside = 1; first = 1 }; next }
  inside && first { first = 0; if ($0 ~ /^\$ quelvarn-cli /) { file = dir "/shown." (++n); print > file } else inside = 0; next }
  inside { print > file }
' "$readme"

# Shown lines, "..." for any, must appear in the output in that order.
shows() {
  local output=$1 shown=$2 at=0 line found
  while IFS= read -r line; do
    [ "$line" = "..." ] && continue
    found=$(tail -n +"$((at + 1))" "$output" | grep -nxF -- "$line" | head -1 | cut -d: -f1) || true
    if [ -z "$found" ]; then
      fail "the README shows a line the program does not print in that order: $line"
      return
    fi
    at=$((at + found))
  done < <(tail -n +2 "$shown")
}

examples=0
for shown in "$work"/shown.*; do
  command=$(head -1 "$shown" | sed 's/^\$ //')
  # Run from the folder that holds the installations, with the installation's
  # own link first on PATH: "quelvarn-cli" then reads the USUALG.ini beside it.
  rm -rf "$work/gestao" "$work/sample-installation"
  make_installation gestao
  make_installation sample-installation
  (cd "$work" && PATH="$work/gestao:$PATH" bash -c "$command" > "$work/out" 2> "$work/err") || true
  echo "ran: $command"
  shows "$work/out" "$shown"
  examples=$((examples + 1))
done
[ "$examples" -ge 2 ] || fail "the README's examples with output were not found ($examples)"

# The list of modes: "quelvarn-cli ARGUMENTS   # what it does". A check exits
# 3 where a generator lags, which the sample's do; the others end with 0.
modes=0
while IFS= read -r line; do
  command=${line%%#*}
  case $command in *"/srv/"*) continue ;; esac  # a path of the README's own machine
  rm -rf "$work/gestao"
  make_installation gestao
  status=0
  (cd "$work/gestao" && PATH="$work/gestao:$PATH" bash -c "$command" > "$work/out" 2> "$work/err") || status=$?
  expected=0
  case $command in *--check*) expected=3 ;; esac
  echo "ran: $command-> $status"
  [ "$status" = "$expected" ] || fail "'$command' ended with $status, not $expected: $(head -3 "$work/err")"
  case $command in
    *"> review.sql"*) grep -q '^SET GENERATOR' "$work/gestao/review.sql" || fail "review.sql holds no statement" ;;
    *--json*) [ "$(head -c 1 "$work/out")" = "{" ] || fail "'$command' printed no JSON document" ;;
  esac
  modes=$((modes + 1))
done < <(awk '/^```sh/ { inside = 1; next } /^```/ { inside = 0 } inside && /^quelvarn-cli/' "$readme")
[ "$modes" -ge 8 ] || fail "the README's list of modes was not found ($modes)"

[ "$failures" -eq 0 ] || exit 1
echo "every example ran as the README says"
