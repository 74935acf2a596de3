#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, installs it, runs the
# installed command line through a link in a sample installation, and removes
# it again, leaving none of its files behind. A quelvarn already installed on
# the machine is left alone, and the test skipped.
set -euo pipefail
source "$(dirname "$0")/common.sh"

(cd "$build" && cpack >/dev/null)
deb=$(ls "$build"/quelvarn_*_amd64.deb)
lintian --fail-on error "$deb"

if dpkg-query -W -f='${Status}' quelvarn 2>/dev/null | grep -q 'install ok installed'; then
  echo "quelvarn is already installed on this machine; the package test leaves it alone."
  exit 0
fi

installation=$(mktemp -d /tmp/quelvarn-package.XXXXXX)
cleanup() {
  as_root dpkg --purge quelvarn >/dev/null 2>&1 || true
  rm -rf "$installation"
}
trap cleanup EXIT

as_root dpkg -i "$deb" >/dev/null
files=$(dpkg -L quelvarn)
[ "$(quelvarn-cli --version)" = "quelvarn-cli $(dpkg-query -W -f='${Version}' quelvarn)" ]

create_database "$installation/DATAGES.FDB" "$repo/resources/sample/datages.sql" "$repo/resources/sample/sample-data.sql"
write_installation "$installation"
ln -s /usr/bin/quelvarn-cli "$installation/quelvarn-cli"
summary=$(cd / && "$installation/quelvarn-cli" --dry-run | tail -n 1)
[ "$summary" = "Atrasados: 38  Adiantados: 30  Em dia: 6  Falhas: 0" ] || { echo "dry run: $summary" >&2; exit 1; }

# The example units for a scheduled check are valid where they are installed.
examples=/usr/share/doc/quelvarn/examples
systemd-analyze verify "$examples/quelvarn-check@.service" "$examples/quelvarn-check@.timer"

as_root dpkg --purge quelvarn >/dev/null
while IFS= read -r file; do
  if [ -f "$file" ] || [ -L "$file" ]; then echo "left behind: $file" >&2; exit 1; fi
done <<< "$files"
echo "The package installed, ran through a link and was removed: $(basename "$deb")"
