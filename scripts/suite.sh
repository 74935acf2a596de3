#!/usr/bin/env bash
# Installs what the tests need, builds with the tests and runs every test
# against a Firebird server of its own on a loopback port, stopped again at
# the end. On Debian 12 that is Firebird 3.0's client and server, on Debian 13
# Firebird 4.0's.
set -euo pipefail
source "$(dirname "$0")/common.sh"

ensure_packages "${test_packages[@]}"
ensure_packages --no-install-recommends "${zabbix_agent_packages[@]}"
build_project -DQUELVARN_BUILD_TESTS=ON -DQUELVARN_WARNINGS_AS_ERRORS=ON
start_loopback_server
run_tests "$build"
