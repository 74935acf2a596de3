#!/usr/bin/env bash
# Cross-builds the command line and the window for 64-bit Windows with
# Debian's mingw-w64, their runtime linked in, packs them in a zip with the
# client library built from Debian's Firebird source
# (scripts/windows-fbclient.sh), the LEIA-ME and the licences, and runs the
# programs from the zip under wine: the command line beside the Linux build,
# the window on a virtual display, against the test command's server where
# one was started (tests/windows_cli_test.sh, tests/windows_window_test.sh).
# The headers the Windows build needs and mingw-w64 lacks (Firebird's and
# nlohmann/json's, which are the same on both systems) are linked into a
# folder of their own, so that no Linux system header reaches the Windows
# compiler.
set -euo pipefail
source "$(dirname "$0")/common.sh"

ensure_packages --no-install-recommends "${windows_packages[@]}"
windows_build="$repo/build-windows"
headers="$windows_build/headers"
mkdir -p "$headers"
for header in firebird nlohmann ibase.h iberror.h; do ln -sfn "/usr/include/$header" "$headers/$header"; done
cmake -S "$repo" -B "$windows_build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVARN_BUILD_TESTS=OFF -DQUELVARN_WARNINGS_AS_ERRORS=ON \
  -DQUELVARN_WINDOWS_HEADERS="$headers" > /dev/null
cmake --build "$windows_build" -j "$(nproc)" --target quelvarn-cli quelvarn window_probe profile_reader version_reader

client=$("$repo/scripts/windows-fbclient.sh" | tail -n 1)

# The zip an administrator copies from: the two programs without their
# debugging data, the client library, the LEIA-ME and the licences (the program's own,
# those of the mingw-w64 and GCC runtime linked into them, and the client
# library's: Firebird's and libtommath's), texts with Windows line ends.
version=$(sed -n 's/^project(Quelvarn VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
name="quelvarn-$version-windows-x64"
rm -rf "$windows_build/package" "$windows_build/$name.zip"
mkdir -p "$windows_build/package/$name/licencas"
windows_text() { sed 's/$/\r/' "$1"; }
x86_64-w64-mingw32-strip -o "$windows_build/package/$name/quelvarn-cli.exe" "$windows_build/src/cli/quelvarn-cli.exe"
x86_64-w64-mingw32-strip -o "$windows_build/package/$name/quelvarn.exe" "$windows_build/src/app/quelvarn.exe"
{ printf '\xef\xbb\xbf'; windows_text "$repo/resources/windows/LEIA-ME.txt"; } > "$windows_build/package/$name/LEIA-ME.txt"
windows_text "$repo/resources/copyright" > "$windows_build/package/$name/licencas/quelvarn.txt"
windows_text /usr/share/doc/mingw-w64-x86-64-dev/copyright > "$windows_build/package/$name/licencas/mingw-w64.txt"
windows_text /usr/share/doc/gcc-mingw-w64-base/copyright > "$windows_build/package/$name/licencas/gcc.txt"
cp "$client/fbclient.dll" "$windows_build/package/$name/"
for licence in firebird-IDPLicense firebird-IPLicense libtommath; do
  windows_text "$client/$licence.txt" > "$windows_build/package/$name/licencas/$licence.txt"
done
(cd "$windows_build/package" && cmake -E tar cf "../$name.zip" --format=zip "$name")
echo "The zip for Windows: $windows_build/$name.zip"

for test in windows_cli_test windows_window_test; do
  bash "$repo/tests/$test.sh" "$windows_build/$name.zip" "$build/src/cli/quelvarn-cli" \
    "$repo/resources/sample/datages.sql" "$repo/resources/sample/sample-data.sql" "$windows_build/tests/windows"
done
