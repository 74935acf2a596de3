#!/usr/bin/env bash
# Builds the two Debian packages, quelvarn-cli (the command line, no Qt) and
# quelvarn (the window, which depends on it), checks them with lintian,
# installs them, runs the installed command line through a link in a sample
# installation, checks the monitoring examples with the tools that read
# them, and removes both again, leaving none of their files behind. A
# quelvarn already installed on the machine is left alone, and the test
# skipped.
set -euo pipefail
source "$(dirname "$0")/common.sh"

packages=(quelvarn-cli quelvarn)
(cd "$build" && rm -f ./*.deb && cpack >/dev/null)
cli_deb=$(ls "$build"/quelvarn-cli_*_amd64.deb)
window_deb=$(ls "$build"/quelvarn_*_amd64.deb)
lintian --fail-on error "$cli_deb" "$window_deb"
if dpkg-deb -f "$cli_deb" Depends | grep -i qt; then echo "quelvarn-cli's package needs Qt" >&2; exit 1; fi
dpkg-deb -f "$window_deb" Depends | grep -q "quelvarn-cli (= $(dpkg-deb -f "$cli_deb" Version))"

for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    echo "$package is already installed on this machine; the package test leaves it alone."
    exit 0
  fi
done

installation=$(mktemp -d /tmp/quelvarn-package.XXXXXX)
checks=$(mktemp -d /tmp/quelvarn-icinga.XXXXXX)
cleanup() {
  as_root dpkg --purge "${packages[@]}" >/dev/null 2>&1 || true
  rm -rf "$installation" "$checks"
}
trap cleanup EXIT

# The command line alone installs and runs; the window then installs on it.
as_root dpkg -i "$cli_deb" >/dev/null
[ "$(quelvarn-cli --version)" = "quelvarn-cli $(dpkg-query -W -f='${Version}' quelvarn-cli)" ]
as_root dpkg -i "$window_deb" >/dev/null
files=$(dpkg -L "${packages[@]}")

create_database "$installation/DATAGES.FDB" "$repo/resources/sample/datages.sql" "$repo/resources/sample/sample-data.sql"
write_installation "$installation"
ln -s /usr/bin/quelvarn-cli "$installation/quelvarn-cli"
summary=$(cd / && "$installation/quelvarn-cli" --dry-run | tail -n 1)
[ "$summary" = "Atrasados: 38  Adiantados: 30  Em dia: 6  Falhas: 0" ] || { echo "dry run: $summary" >&2; exit 1; }

# The example units for a scheduled check, and its drop-in for an embedded
# installation, are valid where they are installed; the Icinga 2 command is
# valid Icinga 2 configuration.
examples=/usr/share/doc/quelvarn-cli/examples
systemd-analyze verify "$examples/quelvarn-check@.service" "$examples/quelvarn-check@.timer"
unit_dir="$checks/units"
mkdir -p "$unit_dir/quelvarn-check@.service.d"
cp "$examples/quelvarn-check@.service" "$unit_dir/"
cp "$examples/quelvarn-check-embedded.conf" "$unit_dir/quelvarn-check@.service.d/"
SYSTEMD_UNIT_PATH="$unit_dir:" systemd-analyze verify "$unit_dir/quelvarn-check@.service"
chmod 777 "$checks"
icinga2 daemon -C -c "$examples/quelvarn.icinga2.conf" -DCacheDir="$checks" >/dev/null

as_root dpkg --purge quelvarn quelvarn-cli >/dev/null
while IFS= read -r file; do
  if [ -f "$file" ] || [ -L "$file" ]; then echo "left behind: $file" >&2; exit 1; fi
done <<< "$files"
echo "The packages installed, ran through a link and were removed: $(basename "$cli_deb") $(basename "$window_deb")"
