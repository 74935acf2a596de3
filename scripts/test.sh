#!/usr/bin/env bash
# Installs what is missing, builds, starts a Firebird server of its own on a
# loopback port for the tests, runs every test and stops the server again;
# then checks the Debian package and the build without the window.
set -euo pipefail
source "$(dirname "$0")/common.sh"

ensure_packages "${build_packages[@]}" libgtest-dev "firebird$firebird_version-server" xvfb xauth xdotool dpkg-dev lintian \
  systemd prometheus
build_project -DQUELVARN_BUILD_TESTS=ON

start_loopback_server

export QUELVARN_TEST_FB_SERVER="$server_address"
export QUELVARN_TEST_FB_PASSWORD="$server_password"
export QUELVARN_TEST_FB_ROOT="$package_root"
# Every test that needs the server fails, not skips, should it be missing.
export QUELVARN_TEST_REQUIRE_SERVER=1
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j 2 --timeout 600

# The whole suite again, built with AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer, halting on the first report; the seed corpora of
# the fuzz targets replay in both suites. Suppressions name only reports inside
# the client library and Qt (tests/sanitizers/lsan.supp says why each).
# The runtime is told not to follow the C library's allocation of per-thread
# storage: Debian 12's misreads its sanitizer's own chunk headers as the old C
# library's and crashes the leak check at the end of a program now and then
# (tests/sanitizers/ThreadStorageAtPageStart.cpp shows it). The loaded
# modules' per-thread storage is then not scanned for pointers: memory held
# only there would be reported as lost, and none is.
sanitize="$repo/build-sanitize"
cmake -S "$repo" -B "$sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVARN_BUILD_TESTS=ON -DQUELVARN_SANITIZE=ON >/dev/null
cmake --build "$sanitize" -j "$(nproc)"
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 \
LSAN_OPTIONS="suppressions=$repo/tests/sanitizers/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$sanitize" --output-on-failure -j 2 --timeout 900

"$repo/scripts/package-test.sh"
"$repo/scripts/headless-test.sh"
