#!/usr/bin/env bash
# Benchmarks quelvarn-cli against isql-fb, embedded and through a loopback
# server, on a small and a large sample database: --check beside isql running
# the 74 reading statements, a full run and --raise-only beside isql running
# the 148 statements of a run; also times the window's full run. Prints
# medians and ratios.
#   bench/run.sh [repetitions]      (default 5)
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
read_firebird_version
repetitions=${1:-5}

ensure_packages "${build_packages[@]}" "firebird$firebird_version-server" time
build_project -DQUELVARN_BUILD_TESTS=OFF -DQUELVARN_BUILD_BENCHMARKS=ON >/dev/null
start_loopback_server >/dev/null

work=$(mktemp -d /tmp/quelvarn-bench.XXXXXX)
chmod 755 "$work"
trap 'rm -rf "$work"; stop_server' EXIT

# About a million rows in each of the largest tables.
large_rows() {
  echo "SET TERM ^ ;"
  for table in ITEVENDAS VENDAS CAIXA LANBANCO; do
    echo "EXECUTE BLOCK AS DECLARE I BIGINT = 1000; BEGIN WHILE (I < 1001000) DO BEGIN INSERT INTO $table (ID) VALUES (:I); I = I + 1; END END^"
  done
  echo "SET TERM ; ^"
}
large_rows > "$work/large-rows.sql"

# median of the lines of standard input
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# measure NAME COMMAND...: median wall seconds and peak kilobytes into $NAME_time, $NAME_memory
measure() {
  local name=$1; shift
  local times=() memories=()
  for _ in $(seq 1 "$repetitions"); do
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1 || true  # --check says 3 when something lags
    read -r seconds kilobytes < <(tail -n 1 "$work/time")
    times+=("$seconds"); memories+=("$kilobytes")
  done
  printf -v "${name}_time" '%s' "$(printf '%s\n' "${times[@]}" | median)"
  printf -v "${name}_memory" '%s' "$(printf '%s\n' "${memories[@]}" | median)"
}

printf '%-6s %-9s %8s %8s %6s %8s %8s %6s %8s %6s %7s %7s %8s\n' size mode "check s" "isqlR s" ratio "cli s" "isql s" ratio "raise s" ratio "cli MB" "isql MB" "window s"
for size in small large; do
  extra=("$repo/resources/sample/sample-data.sql")
  [ "$size" = large ] && extra+=("$work/large-rows.sql")
  for mode in embedded server; do
    installation="$work/$size-$mode"
    mkdir -p "$installation"
    chmod 755 "$installation"
    create_database "$installation/DATAGES.FDB" "$repo/resources/sample/datages.sql" "${extra[@]}" >/dev/null
    address="$installation/DATAGES.FDB"
    if [ "$mode" = server ]; then
      address="$server_address:$installation/DATAGES.FDB"
      write_installation "$installation" "$server_address" "$server_password"
    else
      write_installation "$installation"
    fi

    # The same 148 statements for isql: each reading statement, then the
    # setting statement a run executes, as the list's entries of --sql give it.
    "$build/src/cli/quelvarn-cli" --ini "$installation/USUALG.ini" --sql | grep '^SET GENERATOR ' > "$work/settings"
    "$build/bench/PrintReadingStatements" > "$work/statements"
    [ "$(wc -l < "$work/settings")" = "$(wc -l < "$work/statements")" ] || { echo "--sql gave no statement for every entry" >&2; exit 1; }
    paste "$work/statements" "$work/settings" | awk -F'\t' '{ print $2 ";"; print $3 }' > "$work/isql-$size-$mode.sql"
    awk -F'\t' '{ print $2 ";" }' "$work/statements" > "$work/isql-read-$size-$mode.sql"

    measure check "$build/src/cli/quelvarn-cli" --ini "$installation/USUALG.ini" --check
    measure cli "$build/src/cli/quelvarn-cli" --ini "$installation/USUALG.ini"
    measure raise "$build/src/cli/quelvarn-cli" --ini "$installation/USUALG.ini" --raise-only
    isql=(isql-fb -q -user SYSDBA)
    if [ "$mode" = server ]; then isql=(env LC_ALL=C.UTF-8 ISC_USER=SYSDBA ISC_PASSWORD="$server_password" isql-fb -q); fi
    measure isql "${isql[@]}" -i "$work/isql-$size-$mode.sql" "$address"
    measure isqlread "${isql[@]}" -i "$work/isql-read-$size-$mode.sql" "$address"
    window=$(QT_QPA_PLATFORM=offscreen "$build/bench/WindowRunBench" "$installation/USUALG.ini" 2>/dev/null)

    awk -v s="$size" -v m="$mode" -v kt="$check_time" -v rr="$isqlread_time" -v ct="$cli_time" -v it="$isql_time" \
        -v rt="$raise_time" -v cm="$cli_memory" -v im="$isql_memory" -v w="$window" \
      'function ratio(a, b) { return b > 0 ? a / b : 0 }
       BEGIN { printf "%-6s %-9s %8.2f %8.2f %6.2f %8.2f %8.2f %6.2f %8.2f %6.2f %7.1f %7.1f %8.2f\n", s, m, kt, rr, ratio(kt, rr), ct, it, ratio(ct, it), rt, ratio(rt, it), cm / 1024, im / 1024, w }'
    printf -v "check_${size}_${mode}" '%s' "$check_time"
    if [ "$size" = large ]; then
      small_check="check_small_$mode"
      echo "  goals: --check <= 0.15 x isql's reading, --raise-only <= 0.25 x, run <= 0.35 x isql; --check within 1.5 x of the small one's ($(awk -v l="$check_time" -v s="${!small_check}" 'BEGIN{printf "%.2f", (s > 0 ? l / s : 0)}') x); window <= $(awk -v c="$cli_time" 'BEGIN{printf "%.2f", 3.7 + 0.3 + c}') s" >&2
    else
      echo "  goals: run <= 0.75 x isql, --check <= 0.5 x isql's reading, cli memory <= isql's + 5 MB" >&2
    fi
  done
done
