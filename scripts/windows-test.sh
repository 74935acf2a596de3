#!/usr/bin/env bash
# Cross-builds the command line and the window for 32- and 64-bit Windows
# with Debian's mingw-w64, their runtime linked in, packs them in one zip,
# each width with the client library of its width built from Debian's
# Firebird source (scripts/windows-fbclient.sh), the LEIA-ME and the
# licences, and runs the programs of each width from the zip under wine: the
# command line beside the Linux build, the window on a virtual display,
# against the test command's server where one was started
# (tests/windows_cli_test.sh, tests/windows_window_test.sh).
# The headers the Windows build needs and mingw-w64 lacks (Firebird's and
# nlohmann/json's, which are the same on both systems) are linked into a
# folder of their own, so that no Linux system header reaches the Windows
# compiler.
set -euo pipefail
source "$(dirname "$0")/common.sh"
read_firebird_version

ensure_i386_architecture
ensure_packages --no-install-recommends "${windows_packages[@]}"
windows_build="$repo/build-windows"
headers="$windows_build/headers"
mkdir -p "$headers"
for header in firebird nlohmann ibase.h iberror.h; do ln -sfn "/usr/include/$header" "$headers/$header"; done

# The zip an administrator copies from: for each width, in a folder of its
# own, the two programs without their debugging data and, in a folder
# beside them, the client library of that width; the LEIA-ME and the
# licences (the program's own, those of the mingw-w64 and GCC runtime linked
# into them, and the client library's: Firebird's and libtommath's), texts
# with Windows line ends.
version=$(project_version)
name="quelvarn-$version-windows"
package="$windows_build/package/$name"
rm -rf "$windows_build/package" "$windows_build/$name.zip"
mkdir -p "$package/licencas"
windows_text() { sed 's/$/\r/' "$1"; }
for target in i686 x86_64; do
  windows_width "$target"
  width_build="$windows_build/$target"
  cmake -S "$repo" -B "$width_build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVARN_BUILD_TESTS=OFF -DQUELVARN_WARNINGS_AS_ERRORS=ON \
    -DQUELVARN_WINDOWS_HEADERS="$headers" > /dev/null
  cmake --build "$width_build" -j "$(nproc)" --target quelvarn-cli quelvarn window_probe profile_reader version_reader
  client=$("$repo/scripts/windows-fbclient.sh" "$target" | tail -n 1)
  mkdir -p "$package/$bits-bits/cliente-firebird"
  "$target-w64-mingw32-strip" -o "$package/$bits-bits/quelvarn-cli.exe" "$width_build/src/cli/quelvarn-cli.exe"
  "$target-w64-mingw32-strip" -o "$package/$bits-bits/quelvarn.exe" "$width_build/src/app/quelvarn.exe"
  cp "$client/fbclient.dll" "$package/$bits-bits/cliente-firebird/"
done
{ printf '\xef\xbb\xbf'; windows_text "$repo/resources/windows/LEIA-ME.txt"; } > "$package/LEIA-ME.txt"
windows_text "$repo/resources/copyright" > "$package/licencas/quelvarn.txt"
windows_text /usr/share/doc/mingw-w64-x86-64-dev/copyright > "$package/licencas/mingw-w64.txt"
windows_text /usr/share/doc/gcc-mingw-w64-base/copyright > "$package/licencas/gcc.txt"
for licence in firebird-IDPLicense firebird-IPLicense libtommath; do
  windows_text "$client/$licence.txt" > "$package/licencas/$licence.txt"
done
(cd "$windows_build/package" && cmake -E tar cf "../$name.zip" --format=zip "$name")
echo "The zip for Windows: $windows_build/$name.zip"

for target in i686 x86_64; do
  windows_width "$target"
  for test in windows_cli_test windows_window_test; do
    bash "$repo/tests/$test.sh" "$windows_build/$name.zip" "$bits" "$build/src/cli/quelvarn-cli" \
      "$repo/resources/sample/datages.sql" "$repo/resources/sample/sample-data.sql" "$windows_build/$target/tests/windows"
  done
done
