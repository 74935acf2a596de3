#!/usr/bin/env bash
# The installed Zabbix template and UserParameter file, read by a real
# Zabbix server (6.0 on Debian 12, 7.0 on Debian 13): a PostgreSQL cluster,
# a Zabbix server, its frontend's API and an agent of our own, each on a free
# loopback port with its own data folder, and stopped at the end. The
# template imports without an error; two hosts with it, two installations
# behind one agent, discover their generators; the lagging ones raise their
# problems, each named with its installation; after a run of the command
# line, they resolve; a failed check raises its own. The checks are forced
# through the API rather than waited for.
# Usage: zabbix-server-test.sh EXAMPLES-FOLDER QUELVARN-CLI (the installed package's)
set -euo pipefail
source "$(dirname "$0")/common.sh"
examples=$1 program=$2
root=$(mktemp -d /tmp/quelvarn-zabbix.XXXXXX)
chmod 755 "$root"
# Each service runs in a session of its own, so that its whole process group
# (a Zabbix server forks dozens) is stopped: SIGTERM, then SIGKILL after 20 s.
groups=()
start_service() {
  local log=$1; shift
  if [ "$(id -u)" -eq 0 ]; then (exec setsid "$@") > "$log" 2>&1 &
  else (exec setsid sudo "$@") > "$log" 2>&1 &
  fi
  groups+=("$!")
}
stop_all() {
  [ ${#groups[@]} -eq 0 ] || stop_sessions 20 "${groups[@]}"
  [ -z "${agent_pid:-}" ] || stop_agent
  as_root rm -rf "$root"
}
start_loopback_server
trap 'stop_all; stop_server' EXIT
step_started=$SECONDS
step() { echo "Time: $1, $((SECONDS - step_started)) s"; step_started=$SECONDS; }
# Runs a program as the given system user (the servers refuse root).
as_user() { local user=$1; shift; as_root runuser -u "$user" -- "$@"; }
wait_for_port() {
  for _ in $(seq 1 300); do listens_on "$1" && return 0; sleep 0.1; done
  echo "$2 did not start" >&2
  [ -z "${3:-}" ] || as_root cat "$3" >&2
  exit 1
}

# PostgreSQL: a cluster of our own, trusting only its own socket folder and
# the loopback address, as the postgres user.
pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
pg_port=$(free_loopback_port 20000 32767)
as_root install -d -o postgres "$root/pg" "$root/pg-socket"
as_user postgres "$pg_bin/initdb" -D "$root/pg/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 > /dev/null
start_service "$root/pg.log" runuser -u postgres -- "$pg_bin/postgres" -D "$root/pg/data" -p "$pg_port" \
  -k "$root/pg-socket" -c listen_addresses=127.0.0.1 -c fsync=off
wait_for_port "$pg_port" "PostgreSQL" "$root/pg.log"
psql_zabbix() { psql -q -X -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$pg_port" -U postgres "$@"; }
psql_zabbix -c "CREATE DATABASE zabbix ENCODING 'UTF8' TEMPLATE template0" postgres
for part in schema images data; do
  zcat "/usr/share/zabbix-server-pgsql/$part.sql.gz" | psql_zabbix zabbix > /dev/null
done
step "PostgreSQL and the Zabbix schema"

# The Zabbix server, as the zabbix user, its configuration cache refreshed
# every second so that a new host and its discovered items are polled soon.
server_port=$(free_loopback_port 20000 32767)
as_root install -d -o zabbix "$root/server"
cat > "$root/zabbix_server.conf" <<CONF
ListenIP=127.0.0.1
ListenPort=$server_port
LogFile=$root/server/server.log
PidFile=$root/server/server.pid
SocketDir=$root/server
DBHost=127.0.0.1
DBPort=$pg_port
DBName=zabbix
DBUser=postgres
CacheUpdateFrequency=1
Timeout=30
StartPollers=2
StartDiscoverers=0
StartHTTPPollers=0
StartPingers=0
StartLLDProcessors=1
CONF
server_program=$(command -v zabbix_server || echo /usr/sbin/zabbix_server)
start_service "$root/server.out" "$server_program" -f -c "$root/zabbix_server.conf"
wait_for_port "$server_port" "the Zabbix server" "$root/server/server.log"
step "the Zabbix server"

# The frontend, copied so that it reads a configuration of its own (Debian's
# names a file under /etc), served by PHP's own server for the API alone.
cp -r /usr/share/zabbix "$root/web"
sed -i "s|'/etc/zabbix/zabbix.conf.php'|'$root/zabbix.conf.php'|" "$root/web/include/classes/core/CConfigFile.php"
cat > "$root/zabbix.conf.php" <<PHP
<?php
\$DB['TYPE'] = ZBX_DB_POSTGRESQL;
\$DB['SERVER'] = '127.0.0.1';
\$DB['PORT'] = '$pg_port';
\$DB['DATABASE'] = 'zabbix';
\$DB['USER'] = 'postgres';
\$DB['PASSWORD'] = '';
\$DB['SCHEMA'] = '';
\$DB['ENCRYPTION'] = false;
\$DB['DOUBLE_IEEE754'] = true;
\$ZBX_SERVER = '127.0.0.1';
\$ZBX_SERVER_PORT = '$server_port';
\$ZBX_SERVER_NAME = 'quelvarn-test';
\$IMAGE_FORMAT_DEFAULT = IMAGE_FORMAT_PNG;
PHP
web_port=$(free_loopback_port 20000 32767)
start_service "$root/web.log" php -S "127.0.0.1:$web_port" -t "$root/web"
wait_for_port "$web_port" "the frontend" "$root/web.log"

api_token=""
# One call of the API: its method and parameters; prints the result, and
# ends the test with the error where there is one.
api() {
  local request answer
  request=$(jq -cn --arg method "$1" --argjson params "$2" --arg auth "$api_token" \
    '{jsonrpc: "2.0", method: $method, params: $params, id: 1} + (if $auth == "" then {} else {auth: $auth} end)')
  answer=$(curl -fsS -H 'Content-Type: application/json-rpc' --data-binary "$request" \
    "http://127.0.0.1:$web_port/api_jsonrpc.php")
  if jq -e 'has("error")' <<< "$answer" > /dev/null; then
    echo "the API refused $1: $(jq -c .error <<< "$answer")" >&2
    exit 1
  fi
  jq -c .result <<< "$answer"
}
# Debian 12 ships Zabbix 6.0, Debian 13 7.0, whose API names a few things anew.
api_major=$(api apiinfo.version '[]' | jq -r 'split(".")[0]')
# Logs in with the fresh database's own administrator, then gives it a
# password of the test's own, so that no known password opens this server.
api_token=$(api user.login '{"username": "Admin", "password": "zabbix"}' | jq -r .)
admin_password="$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')-Zx9!"
password_change='{userid: "1", passwd: $password}'
[ "$api_major" -lt 7 ] || password_change='{userid: "1", passwd: $password, current_passwd: "zabbix"}'
api user.update "$(jq -cn --arg password "$admin_password" "$password_change")" > /dev/null
api_token=""
api_token=$(api user.login "$(jq -cn --arg password "$admin_password" '{username: "Admin", password: $password}')" | jq -r .)
step "the frontend's API"

# The template, as the package installs it.
groups_rule=groups
[ "$api_major" -lt 7 ] || groups_rule=template_groups
rules="{\"templates\": {\"createMissing\": true, \"updateExisting\": true},
  \"$groups_rule\": {\"createMissing\": true}, \"items\": {\"createMissing\": true},
  \"discoveryRules\": {\"createMissing\": true}, \"triggers\": {\"createMissing\": true}}"
api configuration.import "$(jq -cn --rawfile source "$examples/quelvarn.zabbix-template.yaml" --argjson rules "$rules" \
  '{format: "yaml", source: $source, rules: $rules}')" > /dev/null
template_id=$(api template.get '{"filter": {"host": "Quelvarn by Zabbix agent"}}' | jq -r '.[0].templateid')
[ "$template_id" != null ] || { echo "the template was not imported" >&2; exit 1; }
step "the template's import"

# Two installations on one machine, checked through one agent of our own:
# one that lags, with a generator whose name only quotes can spell, and one
# in line. Each is a host of its own with the agent's interface.
installation="$root/Loja São João"
in_line="$root/filial"
mkdir -p "$installation" "$in_line" "$root/agent"
create_database "$installation/DATAGES.FDB" "$repo/resources/sample/datages.sql" \
  "$repo/resources/sample/sample-data.sql" "$repo/tests/data/quoted-generator.sql"
create_database "$in_line/DATAGES.FDB" "$repo/resources/sample/datages.sql" "$repo/resources/sample/sample-data.sql"
write_agent_installation "$installation"
write_agent_installation "$in_line"
as_agent_user "$program" --ini "$in_line/USUALG.ini" --all > /dev/null
start_zabbix_agent "$root/agent" "$examples/quelvarn.zabbix_agentd.conf" "$program"
expected_lagging=$(as_agent_user "$program" --ini "$installation/USUALG.ini" --check --all --json | jq '.summary.lagging') || true
[ "$expected_lagging" -gt 1 ] || { echo "the installation does not lag ($expected_lagging)" >&2; exit 1; }

group_id=$(api hostgroup.create '{"name": "Quelvarn"}' | jq -r '.groupids[0]')
# A host for an installation's folder; prints its id.
make_host() {
  api host.create "$(jq -cn --arg name "$1" --arg group "$group_id" --arg template "$template_id" \
    --arg port "$agent_port" --arg folder "$2" '{host: $name, groups: [{groupid: $group}],
    templates: [{templateid: $template}], interfaces: [{type: 1, main: 1, useip: 1, ip: "127.0.0.1", dns: "", port: $port}],
    macros: [{macro: "{$QUELVARN.FOLDER}", value: $folder}]}')" | jq -r '.hostids[0]'
}
host_id=$(make_host loja-sao-joao "$installation")
in_line_host_id=$(make_host filial "$in_line")
masters=$(api item.get "$(jq -cn --arg a "$host_id" --arg b "$in_line_host_id" \
  '{hostids: [$a, $b], filter: {key_: "quelvarn.check[\"{$QUELVARN.FOLDER}\"]"}}')" | jq -c '[.[].itemid]')

# Asks the server to run both checks now, every few seconds, until the
# condition (a jq filter on both hosts' triggers, each with its host and
# items) holds; triggers then holds them.
triggers_until() {
  local what=$1 condition=$2
  for _ in $(seq 1 40); do
    api task.create "$(jq -cn --argjson items "$masters" '[$items[] | {type: 6, request: {itemid: .}}]')" > /dev/null || true
    sleep 3
    triggers=$(api trigger.get "$(jq -cn --arg a "$host_id" --arg b "$in_line_host_id" '{hostids: [$a, $b],
      output: ["description", "value", "opdata"], expandDescription: true, selectHosts: ["host"],
      selectItems: ["key_", "lastvalue"]}')")
    if jq -e "$condition" <<< "$triggers" > /dev/null; then return 0; fi
  done
  echo "$what did not happen: $(jq -c '[.[] | select(.value == "1") | .description]' <<< "$triggers")" >&2
  api item.get "$(jq -cn --arg a "$host_id" --arg b "$in_line_host_id" '{hostids: [$a, $b],
    output: ["key_", "lastvalue", "state", "error"], search: {key_: "quelvarn."}}')" |
    jq -c '.[] | select(.error != "")' | head -5 >&2
  exit 1
}
# A host's triggers, and their lag triggers, as jq filters.
of_host() { echo "[.[] | select(.hosts[0].host == \"$1\")]"; }
lags_of() { echo "[$(of_host "$1")[] | select(.items[0].key_ | startswith(\"quelvarn.lag[\"))]"; }
problems_of() { echo "[$(of_host "$1")[] | select(.value == \"1\")]"; }
triggers_until "the discovery and the lagging generators' problems" \
  "($(lags_of loja-sao-joao) | length) > $expected_lagging and ($(lags_of loja-sao-joao) |
    map(select(.value == \"1\")) | length) == $expected_lagging and ($(lags_of filial) | length) >= 74 and
    ($(problems_of filial) | length) == 0"
# The problem names the installation, the generator, its table and column,
# and what to run, for the generator whose name only quotes can spell too;
# the other installation's triggers carry its own label.
jq -e 'any(.[]; .value == "1" and .description == "Quelvarn Loja São João: gen '"'"' x] atrasado: o próximo valor colide com Pedido '"'"' X.ID; rode quelvarn-cli --raise-only --all")' \
  <<< "$triggers" > /dev/null || { echo "no problem for the generator with quotes in its name" >&2; exit 1; }
jq -e "$(lags_of filial) | all(.[]; .description | startswith(\"Quelvarn filial: \"))" <<< "$triggers" > /dev/null ||
  { echo "the installation in line's triggers do not name it" >&2; exit 1; }
# Every item has a value it could take: none is unsupported, and the check's
# own items say who and that it succeeded.
items=$(api item.get "$(jq -cn --arg host "$host_id" '{hostids: $host, output: ["key_", "lastvalue", "state", "error"]}')")
jq -e 'all(.[]; .state == "0")' <<< "$items" > /dev/null ||
  { echo "unsupported items: $(jq -c '[.[] | select(.state != "0") | {key_, error}]' <<< "$items" | head -c 2000)" >&2; exit 1; }
jq -e 'any(.[]; .key_ == "quelvarn.installation" and .lastvalue == "Loja São João") and
  any(.[]; .key_ == "quelvarn.success" and .lastvalue == "1")' <<< "$items" > /dev/null ||
  { echo "the check's items: $(jq -c '[.[] | select(.key_ | test("^quelvarn\\.[a-z]+$"))]' <<< "$items")" >&2; exit 1; }
step "the discovery and the lagging generators' problems"

# A raise by the command line, then the next check: every problem resolves.
as_agent_user "$program" --ini "$installation/USUALG.ini" --raise-only --all > /dev/null
triggers_until "the problems' resolution" '[.[] | select(.value == "1")] | length == 0'
step "the problems' resolution after a run"

# A check that fails raises its own problem, with its reason, and the
# generators found before stay; the other installation is not touched.
api host.update "$(jq -cn --arg host "$host_id" --arg folder "$root/nenhuma" \
  '{hostid: $host, macros: [{macro: "{$QUELVARN.FOLDER}", value: $folder}]}')" > /dev/null
triggers_until "the failed check's problem" \
  "any(.[]; .value == \"1\" and .description == \"Quelvarn nenhuma: o check falhou (settings)\") and
    ($(problems_of filial) | length) == 0"
[ "$(jq "$(lags_of loja-sao-joao) | length" <<< "$triggers")" -gt "$expected_lagging" ] ||
  { echo "a failed check lost the generators found before" >&2; exit 1; }
step "a failed check's problem"
echo "The Zabbix server imported the template, discovered $(jq "$(lags_of loja-sao-joao) | length" <<< "$triggers") and $(jq "$(lags_of filial) | length" <<< "$triggers") generators of two installations, raised the lagging ones' problems and resolved them after a run"
