#!/usr/bin/env bash
# A server that stops answering in the middle of a run (its process stopped,
# as a machine that hangs or a network that drops every packet leaves it):
# the real command line gives it up within AnswerTimeout, tries once to read
# again what its statement in flight left, within ConnectTimeout, and ends
# with those generators in doubt, the rest not tried. The server is the
# test's own, on a free loopback port, continued and stopped on every way out.
# Usage: silent_server_test.sh PATH-TO-quelvarn-cli SCHEMA.sql ROWS.sql
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
program=$(realpath "$1") schema=$2 rows=$3
work=$(mktemp -d)
chmod 755 "$work"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

start_loopback_server
server_process=$(pgrep -f "firebird -e $server_root" | head -n 1)
finish() {
  as_root kill -CONT "$server_process" 2>/dev/null || true
  stop_server
  rm -rf "$work"
}
trap finish EXIT

mkdir -p "$work/gestao"
create_database "$work/gestao/DATAGES.FDB" "$schema" "$rows"
chmod 666 "$work/gestao/DATAGES.FDB"
write_installation "$work/gestao" "$server_address" "$server_password"
printf 'ConnectTimeout=2\r\nAnswerTimeout=2\r\n' >> "$work/gestao/quelvarn.conf"

server_sql() {
  ISC_USER=SYSDBA ISC_PASSWORD="$server_password" isql-fb -q -bail "$server_address:$work/gestao/DATAGES.FDB"
}
# A gate inside one table's key: a reading of it does not end while the gate
# is closed, so the run is known to be inside a statement when the server stops.
server_sql <<'SQL'
CREATE SEQUENCE TEST_GATE_ARRIVED;
CREATE SEQUENCE TEST_GATE_OPEN;
COMMIT;
DROP TABLE CONFIG_CST;
COMMIT;
SET TERM ^;
CREATE PROCEDURE TEST_GATE RETURNS (ID BIGINT) AS DECLARE ARRIVED BIGINT;
BEGIN ARRIVED = GEN_ID(TEST_GATE_ARRIVED, 1); WHILE (GEN_ID(TEST_GATE_OPEN, 0) = 0) DO ARRIVED = ARRIVED;
ID = 1; SUSPEND; END^
SET TERM ;^
CREATE TABLE CONFIG_CST (ID COMPUTED BY ((SELECT ID FROM TEST_GATE)), MARK INTEGER);
INSERT INTO CONFIG_CST (MARK) VALUES (1);
COMMIT;
SQL
arrived() {
  echo "SELECT 'arrived=' || GEN_ID(TEST_GATE_ARRIVED, 0) FROM RDB\$DATABASE;" | server_sql | grep -q 'arrived=1'
}

"$program" --ini "$work/gestao/USUALG.ini" > "$work/out" 2> "$work/err" &
run=$!
for _ in $(seq 1 100); do arrived && break; sleep 0.2; done
arrived || fail "the run never reached the gate: $(head -n 3 "$work/err")"
as_root kill -STOP "$server_process"
started=$SECONDS
status=0
for _ in $(seq 1 300); do kill -0 "$run" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$run" 2>/dev/null; then
  fail "the run still waits on the silent server after $((SECONDS - started)) s"
  kill -KILL "$run"
fi
wait "$run" || status=$?
as_root kill -CONT "$server_process"
echo "SELECT GEN_ID(TEST_GATE_OPEN, 1) FROM RDB\$DATABASE;" | server_sql > /dev/null

[ "$status" = 1 ] || fail "the run ended with $status, not 1"
grep -q "não respondeu em 2 s (AnswerTimeout em quelvarn.conf)" "$work/err" ||
  fail "the message does not say the server was given up: $(head -n 3 "$work/err")"
grep -q "em dúvida: a conexão caiu durante o comando que o alterava, e ele não pôde ser lido de novo" "$work/out" ||
  fail "no generator is left in doubt: $(grep -c . "$work/out") lines"
grep -q ": não tentado$" "$work/out" || fail "no later generator is listed as not tried"

[ "$failures" = 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "a silent server was given up after $((SECONDS - started)) s; the entries in flight are in doubt"
