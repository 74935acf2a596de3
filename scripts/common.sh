# Shared by the set-up scripts: installing what is missing and building.
# shellcheck shell=bash

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${QUELVARN_BUILD_DIR:-$repo/build}"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# apt-get as root, waiting for the lock where another apt or dpkg holds it,
# as an unattended upgrade may when a machine has just started.
apt_get() {
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"
}

# Installs the Debian packages of the list that are not installed yet; with
# --no-install-recommends first, without what they only recommend.
ensure_packages() {
  local missing=() options=()
  if [ "${1:-}" = --no-install-recommends ]; then options+=("$1"); shift; fi
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  apt_get update -qq
  apt_get install -y -qq "${options[@]}" "${missing[@]}"
}

# The Debian mirror of this machine's own apt sources (not a security archive).
host_mirror() {
  {
    cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '$1 == "URIs:" { print $2 }' || true
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/) { print $i; break } }' || true
  } | awk '!/security/ && /\/debian\/?$/' | head -n 1
}

# The major version of the Debian release at hand (12, 13).
debian_release() {
  sed -n 's/^VERSION_ID="\{0,1\}\([0-9]*\).*/\1/p' /etc/os-release
}

# The program's version, as CMakeLists.txt's project() gives it.
project_version() {
  sed -n 's/^project(Quelvarn VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt"
}

# The Firebird version the program is built for, decided once, in
# cmake/FirebirdVersion.cmake: CMake itself tells it. With it, the packages
# each kind of work needs. Read once, by the scripts that need them.
read_firebird_version() {
  [ -z "${firebird_version:-}" ] || return 0
  ensure_packages cmake
  eval "$(cmake -P "$repo/cmake/FirebirdVersion.cmake")"
  [ -n "${firebird_version:-}" ] && [ -n "${firebird_engine:-}" ] ||
    { echo "no Firebird version from cmake/FirebirdVersion.cmake" >&2; exit 1; }

  build_packages=(cmake g++ make nlohmann-json3-dev qt6-base-dev firebird-dev libfbclient2
    "firebird$firebird_version-server-core" "firebird$firebird_version-utils")

  # What the test suite needs besides: its framework, a server, a display for
  # the window's process tests, promtool for the metrics, man (with groff and
  # col) to render the manual pages.
  test_packages=("${build_packages[@]}" libgtest-dev "firebird$firebird_version-server" xvfb xauth xdotool prometheus
    man-db)
  # The Zabbix agents and zabbix_get for the suite; the server, its frontend
  # and a PostgreSQL for the package's template. Both are installed without
  # what they only recommend: a web server, an SNMP daemon.
  zabbix_agent_packages=(zabbix-agent zabbix-agent2 zabbix-server-pgsql jq)
  zabbix_server_packages=(zabbix-frontend-php php-cgi php-cli php-pgsql postgresql curl)
  # The Windows build (Debian 12): the compiler and wine to run it; for the
  # client library, zlib's and ICU's headers, Firebird's preprocessor and the
  # tools that fetch and patch Debian's source; for the tests a virtual
  # display, jq, and python3 (a silent listener, a screenshot's pixels).
  windows_packages=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wine32:i386 libz-mingw-w64-dev libicu-dev
    "firebird$firebird_version-utils" curl xz-utils patch xvfb jq python3)
}

# What a Windows width is built and checked with: i686 (32 bits) or x86_64.
windows_width() {
  case $1 in
    i686) bits=32 pe_magic=010b ;;
    x86_64) bits=64 pe_magic=020b ;;
    *) echo "no Windows width $1: i686 or x86_64" >&2; exit 64 ;;
  esac
  toolchain="$repo/cmake/mingw-w64-$1.cmake"
}

# wine's 32-bit part comes from Debian's i386 packages: dpkg is told of that
# architecture before they are installed.
ensure_i386_architecture() {
  dpkg --print-foreign-architectures | grep -qx i386 && return 0
  as_root dpkg --add-architecture i386
  apt_get update -qq
}

build_project() {
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$build" -j "$(nproc)"
}

# Creates a Firebird database from SQL files (none: an empty database),
# through the embedded engine.
create_database() {
  local file=$1; shift
  rm -f "$file"
  { echo "CREATE DATABASE '$file' USER 'SYSDBA';"; [ $# -eq 0 ] || cat "$@"; echo "COMMIT;"; } | isql-fb -q -bail
}

# isql through the test command's server as its SYSDBA, the password given by
# the environment, never on the command line; a database's address (or
# -bail) may follow.
server_isql() {
  LC_ALL=C.UTF-8 ISC_USER=SYSDBA ISC_PASSWORD="$QUELVARN_TEST_FB_PASSWORD" isql-fb -q -ch UTF8 "$@"
}

# A generator's value in the database at that server address, moved by STEP
# (0 reads it).
generator_value() {
  local address=$1 generator=$2 step=${3:-0}
  echo "SELECT GEN_ID($generator, $step) FROM RDB\$DATABASE;" | server_isql "$address" | awk '$1 ~ /^-?[0-9]+$/ { print $1 }'
}

# Every generator of the database at that server address, as NAME=VALUE.
generator_values() {
  server_isql "$1" < "$repo/tests/data/generator-values.sql" | awk '$1 == "G" { name = $2 } $1 == "V" { print name "=" $2 }'
}

# Writes an installation's settings into its folder: USUALG.ini naming the
# database there and the server (empty: opened on this machine), and, with a
# password, quelvarn.conf, owner-only.
write_installation() {
  local folder=$1 server=${2:-} password=${3:-}
  printf '[BASE]\r\nDIR=%s/\r\nLOCAL=%s\r\n' "$folder" "$server" > "$folder/USUALG.ini"
  if [ -n "$password" ]; then
    printf '[Quelvarn]\r\nDatabasePassword=%s\r\n' "$password" > "$folder/quelvarn.conf"
    chmod 600 "$folder/quelvarn.conf"
  fi
}

# Stops every process of the sessions given (each started by setsid, its
# session named by its first process): SIGTERM to all, then SIGKILL to what
# is left after SECONDS.
stop_sessions() {
  local seconds=$1 session; shift
  for session in "$@"; do as_root pkill -TERM -s "$session" 2>/dev/null || true; done
  for session in "$@"; do
    for _ in $(seq 1 $((seconds * 10))); do as_root pgrep -s "$session" > /dev/null || break; sleep 0.1; done
  done
  for session in "$@"; do as_root pkill -KILL -s "$session" 2>/dev/null || true; done
}

# Starts a Zabbix agent of our own in FOLDER (its configuration, log and pid
# file) on a free loopback port, with a UserParameter file whose
# quelvarn-cli is PROGRAM: AGENT zabbix_agentd (the default) or
# zabbix_agent2, which read the same file. Where started as root it runs as
# the zabbix user, as its service does (FOLDER is then given to it). Sets
# agent_port and agent_pid; stop_agent stops it (SIGTERM, then SIGKILL after
# 10 s), its processes with it.
start_zabbix_agent() {
  local folder=$1 userparameters=$2 program=$3 agent=${4:-zabbix_agentd}
  agent_port=$(free_loopback_port 20000 32767)
  # A build in a folder the zabbix user cannot enter (a clone under /root)
  # is run from a copy.
  if [ "$(id -u)" -eq 0 ] && ! runuser -u zabbix -- test -x "$program"; then
    install -m 755 "$program" "$folder/quelvarn-cli"
    program="$folder/quelvarn-cli"
  fi
  sed "s|/usr/bin/quelvarn-cli|$program|" "$userparameters" > "$folder/userparameters.conf"
  cat > "$folder/$agent.conf" <<CONF
LogType=file
LogFile=$folder/$agent.log
PidFile=$folder/$agent.pid
ListenIP=127.0.0.1
ListenPort=$agent_port
Server=127.0.0.1
Timeout=30
Include=$folder/userparameters.conf
CONF
  local command=("$agent" -c "$folder/$agent.conf")
  if [ "$agent" = zabbix_agent2 ]; then
    printf 'ControlSocket=%s\nPluginSocket=%s\n' "$folder/agent2.control" "$folder/agent2.plugins" >> "$folder/$agent.conf"
    [ "$(id -u)" -ne 0 ] || command=(runuser -u zabbix -- "${command[@]}")
  else
    command+=(-f)
    [ "$(id -u)" -ne 0 ] || echo "User=zabbix" >> "$folder/$agent.conf"
  fi
  [ "$(id -u)" -ne 0 ] || chown zabbix "$folder"
  setsid "${command[@]}" > "$folder/$agent.out" 2>&1 &
  agent_pid=$!
  stop_agent() {
    stop_sessions 10 "$agent_pid"
    agent_pid=""
  }
  for _ in $(seq 1 100); do listens_on "$agent_port" && return 0; sleep 0.1; done
  echo "the Zabbix agent $agent did not start" >&2
  cat "$folder/$agent.out" "$folder/$agent.log" >&2 2>/dev/null || true
  exit 1
}

# An installation reached through the test server, its settings readable by
# the user a Zabbix agent runs the check as (zabbix, where we are root).
write_agent_installation() {
  local folder=$1
  write_installation "$folder" "$server_address" "$server_password"
  if [ "$(id -u)" -eq 0 ]; then chown zabbix "$folder" "$folder/USUALG.ini" "$folder/quelvarn.conf"; fi
}
# A command as the agent's user, who owns the installation's settings: a
# password file of another user is refused, root's runs too.
as_agent_user() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u zabbix -- "$@"; else "$@"; fi
}

# Whether something listens on that loopback port.
listens_on() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# A loopback port nothing listens on, from a random few (between LOW and
# HIGH where given: the Zabbix programs take none above 32767); the script
# ends where none is found.
free_loopback_port() {
  local candidate
  for candidate in $(shuf -i "${1:-20000}-${2:-59999}" -n 50); do
    if ! listens_on "$candidate"; then echo "$candidate"; return; fi
  done
  echo "no free loopback port found" >&2
  exit 1
}

# Starts a Firebird server of our own: a private root with its own
# configuration and security database, listening on a free loopback port only,
# stopped (SIGTERM, then SIGKILL after 10 s) when the calling script exits.
# Never touches a server, password or file it did not create. Sets
# server_address ("127.0.0.1/PORT"), server_port and server_password (SYSDBA's,
# with non-ASCII characters, '=' and ';' in it, as an installation's may have).
# The installed Firebird's root: its plugins, its messages, its configuration.
firebird_root() {
  read_firebird_version
  dirname "$(dirname "$(dpkg -L "firebird$firebird_version-server-core" | grep "/plugins/lib$firebird_engine.so\$")")"
}

# The installed Firebird's own program of that name (isql-fb, firebird): the
# executable among its packages' files, else the one on the PATH. Debian 13's
# programs on the PATH, and those in the root's bin folder, are scripts that
# reset FIREBIRD to the system's root: through them a private server would
# read the system's configuration and security database.
firebird_program() {
  local name=$1 fallback=$2
  local candidate
  read_firebird_version
  for candidate in $(dpkg -L "firebird$firebird_version-utils" "firebird$firebird_version-server" 2>/dev/null |
    grep -E "/bin/$name\$"); do
    if [ -f "$candidate" ] && [ "$(head -c 4 "$candidate")" = $'\x7fELF' ]; then echo "$candidate"; return; fi
  done
  echo "$fallback"
}

start_loopback_server() {
  package_root=$(firebird_root)

  server_pid=""
  server_root=$(mktemp -d /tmp/quelvarn-fbserver.XXXXXX)
  chmod 755 "$server_root"
  stop_server() {
    if [ -n "$server_pid" ]; then
      as_root kill -TERM "$server_pid" 2>/dev/null || true
      for _ in $(seq 1 100); do
        as_root kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.1
      done
      as_root kill -KILL "$server_pid" 2>/dev/null || true
      wait "$server_pid" 2>/dev/null || true
      server_pid=""
    fi
    [ -n "$server_root" ] && as_root rm -rf "$server_root"
    server_root=""
  }
  trap stop_server EXIT

  server_port=$(free_loopback_port)

  # Firebird 4 refuses a plugin whose file it reaches through a symbolic
  # link, so the modules are copied; the rest is linked.
  for entry in "$package_root"/*; do
    case "$(basename "$entry")" in
      firebird.conf|databases.conf) ;;
      plugins|intl) cp -r "$entry" "$server_root/" ;;
      *) ln -s "$entry" "$server_root/" ;;
    esac
  done
  mkdir -p "$server_root/lock"
  : > "$server_root/databases.conf"
  cat > "$server_root/firebird.conf" <<CONF
RemoteBindAddress = 127.0.0.1
RemoteServicePort = $server_port
SecurityDatabase = $server_root/security3.fdb
UdfAccess = None
CONF

  server_password="$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')-ção€=;"
  local isql server_program
  isql=$(firebird_program isql-fb isql-fb)
  server_program=$(firebird_program firebird /usr/sbin/firebird)
  as_root env FIREBIRD="$server_root" FIREBIRD_LOCK="$server_root/lock" sh -c '
    echo "CREATE DATABASE '\''$1/security3.fdb'\'';" | "$3" -q -user SYSDBA &&
    echo "CREATE USER SYSDBA PASSWORD '\''$2'\'' USING PLUGIN Srp; COMMIT;" |
      LC_ALL=C.UTF-8 "$3" -q -user SYSDBA -ch UTF8 "$1/security3.fdb"' sh "$server_root" "$server_password" "$isql"

  # exec, so that $! is the server itself (or the sudo that passes signals on).
  ( if [ "$(id -u)" -eq 0 ]; then exec env FIREBIRD="$server_root" "$server_program" -e "$server_root" -el "$server_root/lock"
    else exec sudo env FIREBIRD="$server_root" "$server_program" -e "$server_root" -el "$server_root/lock"; fi ) \
    > "$server_root/server.out" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 100); do
    listens_on "$server_port" && break
    sleep 0.2
  done
  listens_on "$server_port" || { echo "the Firebird server did not start" >&2; cat "$server_root/server.out" >&2; exit 1; }
  server_address="127.0.0.1/$server_port"
}

# Tells the tests the server start_loopback_server started, and that every
# test that needs it fails, not skips, should it be missing.
export_test_server() {
  export QUELVARN_TEST_FB_SERVER="$server_address"
  export QUELVARN_TEST_FB_PASSWORD="$server_password"
  export QUELVARN_TEST_FB_ROOT="$package_root"
  export QUELVARN_TEST_REQUIRE_SERVER=1
  export QT_QPA_PLATFORM=offscreen
}

# Runs the tests of a build folder (ctest's own options may follow) against
# the server start_loopback_server started.
run_tests() {
  local folder=$1; shift
  export_test_server
  ctest --test-dir "$folder" --output-on-failure -j 2 --timeout 600 "$@"
}
