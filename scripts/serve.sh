#!/usr/bin/env bash
# Starts a Firebird server of its own on a free loopback port (as the tests'
# server is started), writes where it listens and SYSDBA's password into the
# file given, owner-only, as shell assignments, and serves until it is sent
# SIGTERM or SIGINT; the server is stopped on every way out.
set -euo pipefail
source "$(dirname "$0")/common.sh"

answer=$1
start_loopback_server
sleep infinity &
sleeper=$!
trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM INT
( umask 077; printf 'server_address=%q\nserver_password=%q\n' "$server_address" "$server_password" > "$answer.new" )
mv "$answer.new" "$answer"
wait "$sleeper" || true
