#!/usr/bin/env bash
# Configures and builds without the window, and checks that no Qt package
# took part: neither in the configuration, nor in a compile or link line, nor
# among the command line's libraries.
set -euo pipefail
source "$(dirname "$0")/common.sh"

headless="$build-headless"
cmake -S "$repo" -B "$headless" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVARN_WINDOW=OFF -DQUELVARN_BUILD_TESTS=ON \
  -DQUELVARN_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$headless" -j "$(nproc)" >/dev/null

if grep -E '^Qt6[A-Za-z]*_DIR:PATH=/' "$headless/CMakeCache.txt"; then echo "Qt was found" >&2; exit 1; fi
if grep -rilE 'qt6|libQt' "$headless" --include=flags.make --include=link.txt; then
  echo "a compile or link line names Qt" >&2; exit 1
fi
if ldd "$headless/src/cli/quelvarn-cli" | grep -i qt; then echo "quelvarn-cli links Qt" >&2; exit 1; fi
[ ! -e "$headless/src/app/quelvarn" ]
(cd "$headless" && rm -f ./*.deb && cpack >/dev/null)
dpkg-deb -c "$headless"/quelvarn-cli_*_amd64.deb | grep 'usr/bin/quelvarn-cli$' >/dev/null
if ls "$headless"/quelvarn_*_amd64.deb 2>/dev/null; then echo "a window package without the window" >&2; exit 1; fi
if dpkg-deb -I "$headless"/quelvarn-cli_*_amd64.deb | grep -i qt; then echo "the headless package needs Qt" >&2; exit 1; fi
echo "Built without the window and without Qt: quelvarn-cli, its tests and its package."
