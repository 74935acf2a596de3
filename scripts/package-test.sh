#!/usr/bin/env bash
# Builds the two Debian packages, quelvarn-cli (the command line, no Qt) and
# quelvarn (the window, which depends on it), checks them with lintian,
# installs them, runs the installed command line through a link in a sample
# installation, checks the monitoring examples with the tools that read
# them, serves two installations' textfiles through a real node exporter,
# installs the command line on a bare Debian root, with and without what it
# recommends, has a real Zabbix server import the template and watch an
# installation through the UserParameter file, and removes both again, leaving none of their files behind. A
# quelvarn already installed on the machine is left alone, and the test
# skipped.
set -euo pipefail
source "$(dirname "$0")/common.sh"
read_firebird_version

packages=(quelvarn-cli quelvarn)
(cd "$build" && rm -f ./*.deb && cpack >/dev/null)
cli_deb=$(ls "$build"/quelvarn-cli_*_amd64.deb)
window_deb=$(ls "$build"/quelvarn_*_amd64.deb)
lintian --fail-on error "$cli_deb" "$window_deb"
if dpkg-deb -f "$cli_deb" Depends | grep -i qt; then echo "quelvarn-cli's package needs Qt" >&2; exit 1; fi
dpkg-deb -f "$window_deb" Depends | grep -q "quelvarn-cli (= $(dpkg-deb -f "$cli_deb" Version))"
# The embedded engine, for an installation whose LOCAL is empty.
[ "$(dpkg-deb -f "$cli_deb" Recommends)" = "firebird$firebird_version-server-core" ] ||
  { echo "quelvarn-cli does not recommend the embedded engine: $(dpkg-deb -f "$cli_deb" Recommends)" >&2; exit 1; }

for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    echo "$package is already installed on this machine; the package test leaves it alone."
    exit 0
  fi
done

installation=$(mktemp -d /tmp/quelvarn-package.XXXXXX)
checks=$(mktemp -d /tmp/quelvarn-icinga.XXXXXX)
exporter_pid=""
cleanup() {
  if [ -n "$exporter_pid" ]; then
    kill -TERM "$exporter_pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$exporter_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$exporter_pid" 2>/dev/null || true
  fi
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

# Two installations' textfiles in one folder, read by a real node exporter of
# our own on a free loopback port: both sets of series, no collision.
textfiles="$checks/textfiles"
mkdir -p "$textfiles"
for instance in srv-gestao srv-loja; do
  status=0
  quelvarn-cli --ini "$installation/USUALG.ini" --check --quiet --instance "$instance" \
    --prometheus "$textfiles/quelvarn-$instance.prom" >/dev/null || status=$?
  [ "$status" = 3 ] || { echo "the check of $instance ended with $status" >&2; exit 1; }
done
port=$(free_loopback_port)
prometheus-node-exporter --web.listen-address="127.0.0.1:$port" --collector.disable-defaults \
  --collector.textfile --collector.textfile.directory="$textfiles" > "$checks/exporter.log" 2>&1 &
exporter_pid=$!
metrics=""
for _ in $(seq 1 100); do
  metrics=$(curl -fsS "http://127.0.0.1:$port/metrics" 2>/dev/null) && break
  sleep 0.1
done
for instance in srv-gestao srv-loja; do
  grep -q "^quelvarn_check_success{installation=\"$instance\"} 1\$" <<< "$metrics" ||
    { echo "the node exporter serves no series of $instance" >&2; cat "$checks/exporter.log" >&2; exit 1; }
done
grep -q '^node_textfile_scrape_error 0$' <<< "$metrics" || { echo "the textfiles did not scrape cleanly" >&2; exit 1; }
if grep -q "was collected before" "$checks/exporter.log"; then cat "$checks/exporter.log" >&2; exit 1; fi

# The package on a Debian that has never had Firebird.
"$repo/scripts/package-root-test.sh" "$cli_deb" "$installation/DATAGES.FDB"

# The Zabbix agent's UserParameter file and the template, as installed,
# read by a real Zabbix server.
"$repo/scripts/zabbix-server-test.sh" "$examples" /usr/bin/quelvarn-cli

as_root dpkg --purge quelvarn quelvarn-cli >/dev/null
while IFS= read -r file; do
  if [ -f "$file" ] || [ -L "$file" ]; then echo "left behind: $file" >&2; exit 1; fi
done <<< "$files"
echo "The packages installed, ran through a link and were removed: $(basename "$cli_deb") $(basename "$window_deb")"
