#!/usr/bin/env bash
# Real Zabbix agents of our own (zabbix_agentd, then zabbix_agent2) on a free
# loopback port, with the shipped UserParameter file, asked by zabbix_get for two installations on the test
# command's Firebird server: one that lags (with a generator whose name needs
# quotes, tied by a trigger), one in line. Each answer must say, generator by
# generator, what --check --all --json says, under keys the template can use.
# Usage: zabbix_agent_test.sh PATH-TO-quelvarn-cli USERPARAMETER-FILE SCHEMA.sql ROWS.sql
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
program=$(realpath "$1") userparameters=$2 schema=$3 rows=$4

if [ -z "${QUELVARN_TEST_FB_SERVER:-}" ]; then
  [ "${QUELVARN_TEST_REQUIRE_SERVER:-}" = 1 ] && { echo "no test server was started" >&2; exit 1; }
  echo "no test server (QUELVARN_TEST_FB_SERVER): skipped"
  exit 77
fi

work=$(mktemp -d /tmp/quelvarn-zabbix-agent.XXXXXX)
agent_pid=""
cleanup() {
  [ -z "$agent_pid" ] || stop_agent
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Each installation's folder holds its database, which the server opens, and
# its settings, which the agent's user reads.
server_address=$QUELVARN_TEST_FB_SERVER server_password=$QUELVARN_TEST_FB_PASSWORD
make_installation() {
  local folder="$work/$1"; shift
  mkdir -p "$folder"
  create_database "$folder/DATAGES.FDB" "$schema" "$rows" "$@"
  write_agent_installation "$folder"
}
chmod 755 "$work"
make_installation "Loja São João" "$repo/tests/data/quoted-generator.sql"
make_installation em-dia
as_agent_user "$program" --ini "$work/em-dia/USUALG.ini" --all > /dev/null
# A generator's values as the agent's answer gives them, and as JSON does.
from_agent='[.generators[] | {generator, table, column, source, mayLower, state, lag, value, rangeUsed}] | sort_by(.generator)'
from_json='[.entries[] | select(.state != "ausente") | {generator, table, column, source, mayLower, state,
  lag: (if .state != "atrasado" then 0 elif .downward then .before - .maximum else .maximum - .before end),
  value: .before, rangeUsed}] | sort_by(.generator)'

check_installation() {
  local name=$1 lagging=$2 answer="$work/$agent/$1.answer"
  ask "quelvarn.check[\"$work/$name\"]" > "$answer"
  as_agent_user "$program" --ini "$work/$name/USUALG.ini" --check --all --json > "$work/$name.json" || true
  jq -e . "$answer" > /dev/null || { fail "$agent, $name: the agent's answer is no JSON: $(head -c 300 "$answer")"; return; }
  jq -e --arg name "$name" '.installation == $name and .success == 1 and .failure == ""' "$answer" > /dev/null ||
    fail "$agent, $name: the check's outcome: $(jq -c 'del(.generators)' "$answer")"
  [ "$(jq -c "$from_agent" "$answer")" = "$(jq -c "$from_json" "$work/$name.json")" ] ||
    fail "$agent, $name: the agent's generators differ from --json: $(diff <(jq "$from_agent" "$answer") <(jq "$from_json" "$work/$name.json") | head -20)"
  [ "$(jq '[.generators[] | select(.lag > 0)] | length' "$answer")" = "$lagging" ] ||
    fail "$agent, $name: not $lagging lagging"
  # Every key is unique and spelt by the characters an item key and a
  # JSONPath filter take unquoted.
  jq -e '[.generators[].key] | (length == (unique | length)) and all(test("^[A-Za-z0-9_.]+$"))' "$answer" > /dev/null ||
    fail "$agent, $name: keys: $(jq -c '[.generators[].key]' "$answer")"
}
# Both agents read the same file; each is asked the same.
ask() { zabbix_get -s 127.0.0.1 -p "$agent_port" -t 30 -k "$1"; }
for agent in zabbix_agentd zabbix_agent2; do
  mkdir -p "$work/$agent"
  start_zabbix_agent "$work/$agent" "$userparameters" "$program" "$agent"
  check_installation "Loja São João" 39
  check_installation em-dia 0
  jq -e '.generators[] | select(.generator == "gen '"'"' x]") | .key == "x67656e202720785d" and .source == "trigger"
    and .table == "Pedido '"'"' X" and .lag == 7' "$work/$agent/Loja São João.answer" > /dev/null ||
    fail "$agent: the generator with quotes in its name: $(jq -c '.generators[] | select(.source == "trigger")' "$work/$agent/Loja São João.answer")"

  # A folder without USUALG.ini: the answer says why and carries no
  # generators, so that the discovery keeps what it found.
  ask "quelvarn.check[\"$work/nenhuma\"]" > "$work/$agent/none.answer"
  jq -e '.success == 0 and .failure == "settings" and (.message | test("USUALG.ini não localizado")) and
    (has("generators") | not)' "$work/$agent/none.answer" > /dev/null ||
    fail "$agent: a missing installation: $(cat "$work/$agent/none.answer")"
  # A folder the agent refuses to pass on: nothing runs.
  ask 'quelvarn.check["/tmp/x;touch '"$work"'/ran"]' > "$work/$agent/unsafe.answer" || true
  [ ! -e "$work/ran" ] || fail "$agent: a folder with ';' ran a command"
  grep -q "ZBX_NOTSUPPORTED" "$work/$agent/unsafe.answer" || fail "$agent: a folder with ';': $(cat "$work/$agent/unsafe.answer")"
  stop_agent
  [ "$failures" -eq 0 ] || { cat "$work/$agent/$agent.log" >&2; exit 1; }
done
echo "both agents answered for both installations as --check --json says"
