#!/usr/bin/env bash
# The command line's package on a bare Debian of this machine's release, one
# that has never had Firebird: installed without what it recommends, an
# installation with LOCAL empty is refused with the engine's package named;
# installed as apt installs it by default, the embedded engine comes with it
# and the same installation is read. The bare root, made by debootstrap from
# the mirror of this machine's apt sources, is kept as a tarball in the cache
# folder (QUELVARN_CACHE, by default /var/cache/quelvarn), and each run works
# in a fresh copy of it, removed on every way out.
# Usage: package-root-test.sh QUELVARN-CLI.deb DATAGES.FDB
set -euo pipefail
source "$(dirname "$0")/common.sh"
read_firebird_version

deb=$(realpath "$1") database=$(realpath "$2")
ensure_packages debootstrap
codename=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)
cache=${QUELVARN_CACHE:-/var/cache/quelvarn}
tarball="$(realpath -m "$cache")/bare-$codename.tar"
engine_package="firebird$firebird_version-server-core"
root=$(as_root mktemp -d /var/tmp/quelvarn-bare-root.XXXXXX)
# Never into a file system mounted inside it, should a tool have left one there.
trap 'as_root rm -rf --one-file-system "$root"' EXIT

in_root() { as_root chroot "$root" env DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 "$@"; }

# A cached root is used only when it is this release with no Firebird in it.
root_is_bare() {
  grep -q "^VERSION_CODENAME=$codename\$" "$root/etc/os-release" 2>/dev/null &&
    ! in_root dpkg-query -W 'firebird*' 'libfbclient*' >/dev/null 2>&1 &&
    [ -z "$(in_root dpkg --audit 2>&1)" ]
}

if [ -f "$tarball" ]; then as_root tar -xf "$tarball" -C "$root"; fi
if ! root_is_bare; then
  mirror=$(host_mirror)
  [ -n "$mirror" ] || { echo "no Debian mirror among this machine's apt sources" >&2; exit 1; }
  echo "Making a bare Debian $codename root from $mirror"
  as_root find "$root" -mindepth 1 -delete
  as_root mkdir -p "$cache"
  as_root debootstrap --variant=minbase "$codename" "$root" "$mirror" > "$cache/debootstrap-bare.log" 2>&1 ||
    { tail -n 20 "$cache/debootstrap-bare.log" >&2; exit 1; }
  # Packages installed in the root start no service of theirs.
  printf '#!/bin/sh\nexit 101\n' | as_root tee "$root/usr/sbin/policy-rc.d" >/dev/null
  as_root chmod 755 "$root/usr/sbin/policy-rc.d"
  as_root tar -cf "$tarball.new" -C "$root" . && as_root mv "$tarball.new" "$tarball"
fi

as_root cp "$deb" "$root/tmp/quelvarn-cli.deb"
as_root mkdir -p "$root/srv/gestao"
as_root cp "$database" "$root/srv/gestao/DATAGES.FDB"
printf '[BASE]\r\nDIR=/srv/gestao/\r\nLOCAL=\r\n' | as_root tee "$root/srv/gestao/USUALG.ini" >/dev/null
in_root apt-get -o DPkg::Lock::Timeout=600 update -qq

in_root apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends /tmp/quelvarn-cli.deb >/dev/null
status=0
in_root quelvarn-cli --ini /srv/gestao/USUALG.ini --check > "$root/tmp/out" 2> "$root/tmp/err" || status=$?
first_line=$(head -n 1 "$root/tmp/err")
[ "$status" = 2 ] && [[ $first_line == "O motor embutido do Firebird ("*"não está instalado"*"$engine_package"* ]] ||
  { echo "without the engine, a check ended with $status: $first_line" >&2; exit 1; }

in_root dpkg --purge quelvarn-cli >/dev/null
in_root apt-get -o DPkg::Lock::Timeout=600 install -y -qq /tmp/quelvarn-cli.deb >/dev/null
in_root dpkg-query -W -f='${Status}' "$engine_package" | grep -q 'install ok installed' ||
  { echo "apt did not install $engine_package with quelvarn-cli" >&2; exit 1; }
summary=$(in_root quelvarn-cli --ini /srv/gestao/USUALG.ini --dry-run | tail -n 1)
[ "$summary" = "Atrasados: 38  Adiantados: 30  Em dia: 6  Falhas: 0" ] ||
  { echo "with the recommended engine, a dry run: $summary" >&2; exit 1; }
echo "On a bare Debian $codename: without $engine_package the check names it; installed by default, it comes along"
