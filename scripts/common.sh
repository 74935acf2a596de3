# Shared by the set-up scripts: installing what is missing and building.
# shellcheck shell=bash

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$repo/build"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages of the list that are not installed yet.
ensure_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

build_packages=(cmake g++ make pkg-config qt6-base-dev firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils)

build_project() {
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$build" -j "$(nproc)"
}

# Creates a Firebird database from SQL files, through the embedded engine.
create_database() {
  local file=$1; shift
  rm -f "$file"
  { echo "CREATE DATABASE '$file' USER 'SYSDBA';"; cat "$@"; echo "COMMIT;"; } | isql-fb -q -bail
}
