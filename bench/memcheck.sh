#!/usr/bin/env bash
# Runs quelvarn-cli under valgrind memcheck on the sample installation: a dry
# run and a full run, embedded and through a loopback server. Fails on an
# invalid access, a use of an uninitialised value, or bytes definitely lost
# where the program's own code allocated them.
#   bench/memcheck.sh
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
read_firebird_version

ensure_packages "${build_packages[@]}" "firebird$firebird_version-server" valgrind
build_project -DQUELVARN_BUILD_TESTS=OFF >/dev/null
start_loopback_server >/dev/null
work=$(mktemp -d /tmp/quelvarn-memcheck.XXXXXX)
chmod 755 "$work"
trap 'rm -rf "$work"; stop_server' EXIT

status=0
for mode in embedded server; do
  installation="$work/$mode"
  mkdir -p "$installation"; chmod 755 "$installation"
  create_database "$installation/DATAGES.FDB" "$repo/resources/sample/datages.sql" "$repo/resources/sample/sample-data.sql" >/dev/null
  if [ "$mode" = server ]; then write_installation "$installation" "$server_address" "$server_password"
  else write_installation "$installation"; fi
  for run in --dry-run ""; do
    log="$work/memcheck-$mode${run:+-dry}.log"
    valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite --track-origins=yes \
      --log-file="$log" "$build/src/cli/quelvarn-cli" --ini "$installation/USUALG.ini" $run >/dev/null 2>&1 || true
    errors=$(sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$log" | tail -n 1)
    # Each report is a block of lines between empty ones; it is ours when one
    # of its frames lies in the program's own code.
    ours=$(awk '/^==[0-9]+== $/ { if (kind && own) n++; kind = 0; own = 0; next }
                /Invalid (read|write|free)|uninitialised|Mismatched free|definitely lost in/ { kind = 1 }
                /src\/(app|cli|db|resync|settings|window)\// { own = 1 }
                END { if (kind && own) n++; print n + 0 }' "$log")
    echo "$mode ${run:-full run}: $errors reports in all, $ours from our code"
    if [ "$ours" -ne 0 ]; then
      status=1
      cat "$log"
    fi
  done
done
exit $status
