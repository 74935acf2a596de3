#!/usr/bin/env bash
# Builds the program, makes a sample installation with generators out of line
# with their tables, and starts the window there.
set -euo pipefail
source "$(dirname "$0")/common.sh"
read_firebird_version

ensure_packages "${build_packages[@]}"
build_project -DQUELVARN_BUILD_TESTS=OFF

installation="$repo/sample-installation"
mkdir -p "$installation"
cp "$build/src/app/quelvarn" "$build/src/cli/quelvarn-cli" "$installation/"
create_database "$installation/DATAGES.FDB" "$repo/resources/sample/datages.sql" "$repo/resources/sample/sample-data.sql"
# LOCAL left empty: the database is opened on this machine, no server needed.
write_installation "$installation"

echo "Sample installation in $installation"
exec "$installation/quelvarn"
