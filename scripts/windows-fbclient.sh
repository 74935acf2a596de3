#!/usr/bin/env bash
# Builds Firebird's client library for 32- or 64-bit Windows, fbclient.dll, from
# Debian 12's own firebird3.0 source (and its libtommath), with Debian's
# patches and the few of ours in scripts/windows-fbclient, by mingw-w64. The
# host tools the build needs run here: btyacc (built from the same tree) for
# the parser's token numbers, and Debian's gpre for the two preprocessed
# sources; Firebird's interfaces header is firebird-dev's, of the same
# version.
#
# The sources are fetched from this machine's Debian mirror (or, once
# superseded there, from snapshot.debian.org) and used only when their
# SHA-256 is the one written here. The library is kept in a cache folder
# outside the clone (QUELVARN_CACHE, by default /var/cache/quelvarn), in a
# folder named after everything that makes it, and checked, not trusted,
# when found: its files against the checksums written beside them, and the
# library as a Windows DLL of the width asked for with Firebird's entry point.
# Usage: windows-fbclient.sh i686|x86_64
# Prints the folder holding fbclient.dll and its licences.
set -euo pipefail
source "$(dirname "$0")/common.sh"
read_firebird_version
target=${1:?"usage: windows-fbclient.sh i686|x86_64"}
windows_width "$target"

firebird_upstream=3.0.11.33637.ds4
firebird_debian=2+deb12u1
tommath_upstream=1.2.0
tommath_debian=6+deb12u1
declare -A sources_sha256=(
  [f/firebird3.0/firebird3.0_$firebird_upstream.orig.tar.xz]=efbd621b553acf3ebf7c314c9f02c2a8427989510ce34c9406122fcc967f5f1a
  [f/firebird3.0/firebird3.0_$firebird_upstream-$firebird_debian.debian.tar.xz]=10be4107ae15efc637b5c0076f6a61b1c61c93ec8d3ab606d414a79b4d15a308
  [libt/libtommath/libtommath_$tommath_upstream.orig.tar.xz]=b7c75eecf680219484055fcedd686064409254ae44bc31a96c5032843c0e18b1
  [libt/libtommath/libtommath_$tommath_upstream-$tommath_debian.debian.tar.xz]=f1e0f4bf25a4fe682768fa360dfd24c41198d7dbfe2df363b269f2cf35a5b3ba
)
recipe="$repo/scripts/windows-fbclient"
cache=${QUELVARN_CACHE:-/var/cache/quelvarn}
as_root mkdir -p "$cache"
key=$(cat "${BASH_SOURCE[0]}" "$recipe"/* "$toolchain" /usr/include/firebird/IdlFbInterfaces.h |
  sha256sum | cut -c1-16)
folder="$(realpath "$cache")/fbclient-windows-$target-$key"

library_is_sound() {
  [ -f "$folder/SHA256SUMS" ] || return 1
  (cd "$folder" && sha256sum --quiet -c SHA256SUMS) > /dev/null 2>&1 || { echo "$folder: files differ from their checksums" >&2; return 1; }
  local headers
  headers=$("$target-w64-mingw32-objdump" -p "$folder/fbclient.dll" 2> /dev/null) || headers=""
  grep -q "^Magic.*$pe_magic" <<< "$headers" && grep -qw fb_get_master_interface <<< "$headers" ||
    { echo "$folder/fbclient.dll: no $bits-bit Firebird client" >&2; return 1; }
}

if library_is_sound; then echo "$folder"; exit 0; fi

ensure_i386_architecture
ensure_packages --no-install-recommends "${windows_packages[@]}" firebird-dev
work=$(mktemp -d /tmp/quelvarn-fbclient.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Each source from the mirror or the snapshot archive, only with its checksum.
fetch() {
  local pool_path=$1 file="$work/${1##*/}" mirror
  mirror=$(host_mirror)
  for base in "${mirror%/}" https://snapshot.debian.org/archive/debian/20250520T000000Z; do
    [ -n "$base" ] || continue
    if curl -fsS --retry 2 -o "$file" "$base/pool/main/$pool_path" &&
      [ "$(sha256sum < "$file" | cut -d' ' -f1)" = "${sources_sha256[$pool_path]}" ]; then
      return 0
    fi
    rm -f "$file"
  done
  echo "${pool_path##*/}: not fetched with SHA-256 ${sources_sha256[$pool_path]}" >&2
  exit 1
}
for pool_path in "${!sources_sha256[@]}"; do fetch "$pool_path"; done

# Unpacks a Debian source and applies its series of patches, in order.
unpack_debian_source() {
  local tree=$1 orig=$2 debian=$3
  mkdir -p "$tree"
  tar xf "$work/$orig" -C "$tree" --strip-components=1
  tar xf "$work/$debian" -C "$tree"
  grep -v '^[[:space:]]*\(#\|$\)' "$tree/debian/patches/series" | while read -r patch _; do
    patch -d "$tree" -p1 -s -f < "$tree/debian/patches/$patch"
  done
}
firebird="$work/firebird" tommath="$work/libtommath"
unpack_debian_source "$firebird" "firebird3.0_$firebird_upstream.orig.tar.xz" \
  "firebird3.0_$firebird_upstream-$firebird_debian.debian.tar.xz"
unpack_debian_source "$tommath" "libtommath_$tommath_upstream.orig.tar.xz" \
  "libtommath_$tommath_upstream-$tommath_debian.debian.tar.xz"
patch -d "$firebird" -p1 -s -f < "$recipe/mingw-w64.patch"

# What the tree's own build would generate. Windows' settings header is the
# one the tree keeps for Microsoft's compiler, which fits mingw-w64 too.
generated="$work/generated"
mkdir -p "$generated/include/gen" "$generated/yvalve" "$generated/btyacc"
cp "$firebird/src/include/gen/autoconfig_msvc.h" "$generated/include/gen/autoconfig.h"
cp /usr/include/firebird/IdlFbInterfaces.h "$firebird/src/include/firebird/"
cp -r /usr/include/unicode "$generated/include/"
gcc -O1 -w -o "$generated/btyacc/btyacc" "$firebird"/extern/btyacc/*.c 2> /dev/null
(
  cd "$generated/btyacc"
  sed -n '/%type .*/p' "$firebird/src/dsql/parse.y" > types.y
  sed 's/%type .*//' "$firebird/src/dsql/parse.y" > y.y
  ./btyacc -l -d -S "$firebird/src/dsql/btyacc_fb.ske" y.y > /dev/null 2>&1
  cp y_tab.h "$generated/include/gen/parse.h"
)
# gpre reads the system tables of the database the sources name; an empty
# one of its own, opened by the embedded engine, has them.
(
  cd "$generated/yvalve"
  create_database "$generated/yvalve/yachts.lnk" > /dev/null
  for source in array blob; do gpre -n -m "$firebird/src/yvalve/$source.epp" "$source.cpp" > /dev/null; done
)

cmake -S "$recipe" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DFIREBIRD_SOURCE="$firebird" -DTOMMATH_SOURCE="$tommath" \
  -DGENERATED_SOURCE="$generated" -DFIREBIRD_VERSION="${firebird_upstream%.ds*}" > /dev/null
cmake --build "$work/build" -j "$(nproc)" > "$work/build.log" 2>&1 || { tail -n 30 "$work/build.log" >&2; exit 1; }

# The library and its licences: Firebird's two, libtommath's.
staged="$work/staged"
mkdir -p "$staged"
"$target-w64-mingw32-strip" -o "$staged/fbclient.dll" "$work/build/fbclient.dll"
cp "$firebird/builds/install/misc/IDPLicense.txt" "$staged/firebird-IDPLicense.txt"
cp "$firebird/builds/install/misc/IPLicense.txt" "$staged/firebird-IPLicense.txt"
cp "$tommath/LICENSE" "$staged/libtommath.txt"
(cd "$staged" && sha256sum fbclient.dll ./*.txt > SHA256SUMS)
# A library made by an older recipe is of no more use.
as_root rm -rf "$(realpath "$cache")/fbclient-windows-$target-"*
as_root cp -r "$staged" "$folder"
library_is_sound
echo "$folder"
