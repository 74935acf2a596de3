#!/usr/bin/env bash
# Installs what is missing, builds, starts a Firebird server of its own on a
# loopback port for the tests, runs every test, again under the sanitizers,
# and (on Debian 12) builds both programs for 32- and 64-bit Windows and
# runs them under wine against it; then stops the server, fuzzes each reader
# of outside input for 20 s (Debian 12), and checks the Debian package and
# the build without the window. On Debian 12 it goes on to Debian 13 and
# Firebird 4.0 (scripts/debian13-test.sh), which runs this same command in a
# Debian 13 root; there the legs made for Debian 12 are skipped, and said so.
set -euo pipefail
source "$(dirname "$0")/common.sh"
read_firebird_version

ensure_packages "${test_packages[@]}" dpkg-dev lintian systemd icinga2-bin prometheus-node-exporter curl
ensure_packages --no-install-recommends "${zabbix_agent_packages[@]}" "${zabbix_server_packages[@]}"
leg_started=$SECONDS
build_project -DQUELVARN_BUILD_TESTS=ON -DQUELVARN_WARNINGS_AS_ERRORS=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
"$repo/scripts/style-check.sh" "$build"
start_loopback_server
run_tests "$build"
echo "Time: the suite on Debian $(debian_release) with Firebird $firebird_version, $((SECONDS - leg_started)) s"

# The whole suite again, built with AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer, halting on the first report; the seed corpora of
# the fuzz targets replay in both suites. Suppressions name only reports inside
# the libraries not ours (tests/sanitizers/lsan.supp says why each).
# The runtime is told not to follow the C library's allocation of per-thread
# storage: Debian 12's misreads its sanitizer's own chunk headers as the old C
# library's and crashes the leak check at the end of a program now and then
# (tests/sanitizers/ThreadStorageAtPageStart.cpp shows it). The loaded
# modules' per-thread storage is then not scanned for pointers: memory held
# only there would be reported as lost, and none is.
leg_started=$SECONDS
sanitize="$build-sanitize"
cmake -S "$repo" -B "$sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVARN_BUILD_TESTS=ON -DQUELVARN_SANITIZE=ON \
  -DQUELVARN_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$sanitize" -j "$(nproc)"
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 \
LSAN_OPTIONS="suppressions=$repo/tests/sanitizers/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$sanitize" --output-on-failure -j 2 --timeout 900

echo "Time: the suite under the sanitizers, $((SECONDS - leg_started)) s"

# The Windows builds, both widths, with Debian 12's mingw-w64 and wine,
# against the same server (on Debian 13 not yet tried).
if [ "$(debian_release)" = 12 ]; then
  leg_started=$SECONDS
  "$repo/scripts/windows-test.sh"
  echo "Time: the Windows programs and their client libraries, both widths, built and run under wine, $((SECONDS - leg_started)) s"
else
  echo "Skipped on Debian $(debian_release): the Windows programs, built with Debian 12's mingw-w64 and wine only"
fi
stop_server

# Each fuzz target for 20 s with libFuzzer from its seed corpus, every
# property it checks held (Debian 12's clang; on Debian 13 the seeds replay
# in the suites alone).
if [ "$(debian_release)" = 12 ]; then
  leg_started=$SECONDS
  "$repo/scripts/fuzz.sh" 20
  echo "Time: the fuzz targets, 20 s each, $((SECONDS - leg_started)) s"
else
  echo "Skipped on Debian $(debian_release): the fuzz targets' timed runs, made with Debian 12's clang"
fi

leg_started=$SECONDS
"$repo/scripts/package-test.sh"
"$repo/scripts/headless-test.sh"
echo "Time: the package and the build without the window, $((SECONDS - leg_started)) s"

# From Debian 12, where CI runs, the suite again on Debian 13 with Firebird
# 4.0, in a root of its own.
if [ "$(debian_release)" = 12 ]; then
  leg_started=$SECONDS
  "$repo/scripts/debian13-test.sh"
  echo "Time: the Debian 13 leg, $((SECONDS - leg_started)) s"
else
  echo "Skipped on Debian $(debian_release): the Debian 13 leg, which runs from Debian 12"
fi
