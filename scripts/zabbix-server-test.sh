#!/usr/bin/env bash
# The installed Zabbix template and UserParameter file, read by a real
# Zabbix 6.0 server: a PostgreSQL cluster, a Zabbix server, its frontend's
# API and an agent of our own, each on a free loopback port with its own data
# folder, and stopped at the end. The template imports without an error; a
# host with it discovers an installation's generators; the lagging ones
# raise their problems; after a run of the command line, they resolve.
# The checks are forced through the API rather than waited for.
# Usage: zabbix-server-test.sh EXAMPLES-FOLDER QUELVARN-CLI (the installed package's)
set -euo pipefail
source "$(dirname "$0")/common.sh"
examples=$1 program=$2
root=$(mktemp -d /tmp/quelvarn-zabbix.XXXXXX)
chmod 755 "$root"
pids=()
stop_all() {
  local pid
  for pid in "${pids[@]}"; do as_root kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 1 100); do as_root kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    as_root kill -KILL "$pid" 2>/dev/null || true
  done
  [ -z "${server_pid:-}" ] || { kill -TERM "$server_pid" 2>/dev/null || true; }
  as_root rm -rf "$root"
}
trap stop_all EXIT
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
as_user postgres "$pg_bin/postgres" -D "$root/pg/data" -p "$pg_port" -k "$root/pg-socket" \
  -c listen_addresses=127.0.0.1 -c fsync=off > "$root/pg.log" 2>&1 &
pids+=($!)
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
as_root "$server_program" -f -c "$root/zabbix_server.conf" > "$root/server.out" 2>&1 &
pids+=($!)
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
php -S "127.0.0.1:$web_port" -t "$root/web" > "$root/web.log" 2>&1 &
server_pid=$!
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
# Logs in with the fresh database's own administrator, then gives it a
# password of the test's own, so that no known password opens this server.
api_token=$(api user.login '{"username": "Admin", "password": "zabbix"}' | jq -r .)
admin_password="$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')-Zx9!"
api user.update "$(jq -cn --arg password "$admin_password" '{userid: "1", passwd: $password}')" > /dev/null
api_token=""
api_token=$(api user.login "$(jq -cn --arg password "$admin_password" '{username: "Admin", password: $password}')" | jq -r .)
step "the frontend's API"

# The template, as the package installs it.
rules='{"templates": {"createMissing": true, "updateExisting": true},
  "groups": {"createMissing": true}, "items": {"createMissing": true},
  "discoveryRules": {"createMissing": true}, "triggers": {"createMissing": true}}'
api configuration.import "$(jq -cn --rawfile source "$examples/quelvarn.zabbix-template.yaml" --argjson rules "$rules" \
  '{format: "yaml", source: $source, rules: $rules}')" > /dev/null
template_id=$(api template.get '{"filter": {"host": "Quelvarn by Zabbix agent"}}' | jq -r '.[0].templateid')
[ "$template_id" != null ] || { echo "the template was not imported" >&2; exit 1; }
step "the template's import"
