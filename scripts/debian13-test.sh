#!/usr/bin/env bash
# From Debian 12: the suite on Debian 13 and Firebird 4.0, in a root of its
# own made by debootstrap from the mirror this machine's apt sources name.
# The root is kept between runs in a cache folder outside the clone
# (QUELVARN_CACHE, by default /var/cache/quelvarn) and checked, not trusted,
# when found: one that fails the check is made again. In it the README's test
# command runs as on a Debian 13 machine (Debian 13's compiler, Qt, style
# tools and Firebird 4.0, a server of its own); then this machine's
# build runs its command-line and window process tests against a Firebird 4.0
# server of the root. Every process started in the root is stopped, and
# everything mounted unmounted, on every way out.
set -euo pipefail
source "$(dirname "$0")/common.sh"

ensure_packages debootstrap
cache=${QUELVARN_CACHE:-/var/cache/quelvarn}
as_root mkdir -p "$cache"
root="$(realpath "$cache")/debian13"
# The tests of this machine's build that run the real programs.
process_tests='^(CommandLine|CommandLineProcess|TiedGenerators|Lowering|ServerVersions|TForm1Process|WindowStop|Run|Connection)[.]|^ExecutableReadsOnlyItsOwnFolder$'

# A cached root is used only as Debian 13 whose package database is
# consistent and whose installed files are the packages' own.
root_is_sound() {
  [ -d "$root" ] || return 1
  grep -q '^VERSION_ID="13"' "$root/etc/os-release" 2>/dev/null || { echo "$root: not Debian 13"; return 1; }
  [ -z "$(as_root chroot "$root" dpkg --audit 2>&1)" ] || { echo "$root: dpkg --audit finds faults"; return 1; }
  as_root chroot "$root" dpkg --verify >/dev/null 2>&1 || { echo "$root: files differ from their packages'"; return 1; }
}

make_root() {
  local mirror
  mirror=$(host_mirror)
  [ -n "$mirror" ] || { echo "no Debian mirror among this machine's apt sources" >&2; exit 1; }
  echo "Making a Debian 13 root in $root from $mirror"
  as_root rm -rf "$root" "$root.new"
  as_root debootstrap --variant=minbase trixie "$root.new" "$mirror" > "$cache/debootstrap.log" 2>&1 ||
    { tail -n 20 "$cache/debootstrap.log" >&2; as_root rm -rf "$root.new"; exit 1; }
  # Packages installed in the root start no service of theirs.
  printf '#!/bin/sh\nexit 101\n' | as_root tee "$root.new/usr/sbin/policy-rc.d" >/dev/null
  as_root chmod 755 "$root.new/usr/sbin/policy-rc.d"
  as_root mv "$root.new" "$root"
}

mounted=()
answer=""
mount_in_root() {
  as_root mkdir -p "$root/$2"
  as_root mount "${@:3}" "$1" "$root/$2"
  mounted=("$2" "${mounted[@]}")
}

# Stops what still runs in the root (SIGTERM, then SIGKILL after 10 s) and
# unmounts, the last mounted first.
leave_root() {
  local pids=()
  for process in /proc/[0-9]*; do
    [ "$(as_root readlink "$process/root" 2>/dev/null)" = "$root" ] && pids+=("${process#/proc/}")
  done
  if [ ${#pids[@]} -gt 0 ]; then
    as_root kill -TERM "${pids[@]}" 2>/dev/null || true
    for _ in $(seq 1 100); do
      local alive=0
      for pid in "${pids[@]}"; do as_root kill -0 "$pid" 2>/dev/null && alive=1; done
      [ "$alive" -eq 0 ] && break
      sleep 0.1
    done
    as_root kill -KILL "${pids[@]}" 2>/dev/null || true
  fi
  for point in "${mounted[@]}"; do
    as_root umount "$root/$point" 2>/dev/null || as_root umount -l "$root/$point" || true
  done
  mounted=()
  [ -z "$answer" ] || as_root rm -f "$answer"
}
trap leave_root EXIT

in_root() {
  as_root chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 QUELVARN_BUILD_DIR=/src/build-debian13 "$@"
}

leg_started=$SECONDS
root_is_sound || make_root
mount_in_root proc proc -t proc
mount_in_root /dev dev --bind
mount_in_root /dev/pts dev/pts --bind
mount_in_root tmpfs tmp -t tmpfs -o size=4g,mode=1777
mount_in_root "$repo" src --bind
as_root cp /etc/resolv.conf "$root/etc/resolv.conf"
echo "Time: the Debian 13 root, made or checked, $((SECONDS - leg_started)) s"

# The README's own test command, as a Debian 13 machine runs it: it installs
# what it needs, then builds, checks the style with Debian 13's tools, runs
# the suite and the sanitizers' suite against a Firebird 4.0 server of its
# own, and checks the package (its Zabbix template read by Debian 13's
# Zabbix 7.0) and the build without the window.
leg_started=$SECONDS
in_root bash /src/scripts/test.sh
echo "Time: the README's test command on Debian 13 with Firebird 4.0, $((SECONDS - leg_started)) s"

# This machine's build against the root's Firebird 4.0 server, which sees
# this machine's /tmp, where the tests make their databases.
leg_started=$SECONDS
mount_in_root /tmp tmp --bind
answer=$(mktemp -u /tmp/quelvarn-serve.XXXXXX)
in_root bash /src/scripts/serve.sh "$answer" &
serving=$!
for _ in $(seq 1 300); do
  [ -f "$answer" ] && break
  kill -0 "$serving" 2>/dev/null || { echo "the root's Firebird server did not start" >&2; exit 1; }
  sleep 0.2
done
[ -f "$answer" ] || { echo "the root's Firebird server did not start in time" >&2; exit 1; }
source <(as_root cat "$answer")
package_root=$(firebird_root)
run_tests "$build" -R "$process_tests"
echo "Time: Debian 12's process tests against Firebird 4.0, $((SECONDS - leg_started)) s"
