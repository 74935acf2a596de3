#!/usr/bin/env bash
# Cross-builds the command line for 64-bit Windows with Debian's mingw-w64,
# its runtime linked in, and runs it under wine beside the Linux build
# (tests/windows_cli_test.sh). The headers the Windows build needs and
# mingw-w64 lacks (Firebird's and nlohmann/json's, which are the same on
# both systems) are linked into a folder of their own, so that no Linux
# system header reaches the Windows compiler.
set -euo pipefail
source "$(dirname "$0")/common.sh"

ensure_packages --no-install-recommends "${windows_packages[@]}"
windows_build="$repo/build-windows"
headers="$windows_build/headers"
mkdir -p "$headers"
for header in firebird nlohmann ibase.h iberror.h; do ln -sfn "/usr/include/$header" "$headers/$header"; done
cmake -S "$repo" -B "$windows_build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVARN_WINDOW=OFF -DQUELVARN_BUILD_TESTS=OFF -DQUELVARN_WARNINGS_AS_ERRORS=ON \
  -DQUELVARN_WINDOWS_HEADERS="$headers" > /dev/null
cmake --build "$windows_build" -j "$(nproc)" --target quelvarn-cli
bash "$repo/tests/windows_cli_test.sh" "$windows_build/src/cli/quelvarn-cli.exe" "$build/src/cli/quelvarn-cli"
