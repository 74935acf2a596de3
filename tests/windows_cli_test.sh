#!/usr/bin/env bash
# The Windows build of the command line of one width, run under wine in a
# prefix of its own with no display, beside the Linux build: unpacked from
# the zip with its own fbclient.dll, against the test command's Firebird
# server, what it prints and does must be what the Linux build prints and
# does, byte for byte but for line ends (and a path, in the form each system
# writes it). Beside an installation's fbclient.dll it uses that one where
# its width is the program's and its own where it is not, and never changes
# it. Alone in a folder, where fbclient.dll is missing or is no library of
# its width, it must say so in Portuguese and end with 2, while its help and
# version never need it. USUALG.ini's table of cases is read there by the
# program's reader and by Windows' own.
# Usage: windows_cli_test.sh THE-WINDOWS-ZIP 32|64 LINUX-quelvarn-cli SCHEMA.sql ROWS.sql WINDOWS-TEST-PROGRAMS
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
zip=$(realpath "$1") bits=$2 linux_program=$(realpath "$3") schema=$4 rows=$5 test_programs=$(realpath "$6")
other_bits=$((96 - bits))
compiler=x86_64-w64-mingw32-gcc-posix
[ "$bits" = 64 ] || compiler=i686-w64-mingw32-gcc-posix
work=$(mktemp -d /tmp/quelvarn-wine.XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Each width's programs are started by wine's loader of that width, as
# Windows starts them: through the other one, a program of its own console
# would share it with the loader's process.
wine=/usr/lib/wine/wine64
[ "$bits" = 64 ] || wine=/usr/lib/wine/wine
cleanup() {
  /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The zip holds, for each width, the two programs and their client library
# in a folder beside them, and the LEIA-ME and the licences; the command
# line runs here as unpacked from it, and, for the cases of a missing or
# wrong library, alone in a folder of its own.
(cd "$work" && cmake -E tar xf "$zip")
packed=$(basename "$zip" .zip)
programs="$work/$packed/$bits-bits"
[ "$(cd "$work/$packed" && find . -type f | sort | tr '\n' ' ')" = "./32-bits/cliente-firebird/fbclient.dll \
./32-bits/quelvarn-cli.exe ./32-bits/quelvarn.exe ./64-bits/cliente-firebird/fbclient.dll ./64-bits/quelvarn-cli.exe \
./64-bits/quelvarn.exe ./LEIA-ME.txt ./licencas/firebird-IDPLicense.txt ./licencas/firebird-IPLicense.txt \
./licencas/gcc.txt ./licencas/libtommath.txt ./licencas/mingw-w64.txt ./licencas/quelvarn.txt " ] ||
  fail "the zip holds: $(cd "$work/$packed" && find . -type f | sort | tr '\n' ' ')"
grep -q $'quelvarn-cli --check\r$' "$work/$packed/LEIA-ME.txt" || fail "the LEIA-ME has no Windows line ends"
# Each program and library is of its folder's width.
for file in quelvarn-cli.exe quelvarn.exe cliente-firebird/fbclient.dll; do
  for width in 32:010b 64:020b; do
    headers=$(x86_64-w64-mingw32-objdump -p "$work/$packed/${width%:*}-bits/$file" 2> /dev/null) || headers=""
    grep -q "^Magic.*${width#*:}" <<< "$headers" || fail "${width%:*}-bits/$file is not a ${width%:*}-bit Windows file"
  done
done
mkdir -p "$work/bin"
cp "$programs/quelvarn-cli.exe" "$work/bin/quelvarn-cli.exe"
installation="$work/Loja São João"
mkdir -p "$installation"
write_installation "$installation" 127.0.0.1/3050
"$wine" wineboot --init > /dev/null 2>&1 || true
# A path as Windows programs are given it.
windows_path() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
windows_installation=$(windows_path "$installation")
windows_bin=$(windows_path "$work/bin")

# Every program and library in the zip carries its version data, as
# Explorer's properties read it.
for file in quelvarn-cli.exe quelvarn.exe cliente-firebird/fbclient.dll; do
  "$wine" "$test_programs/version_reader.exe" "$(windows_path "$programs/$file")" | tr -d '\r' > "$work/version.out"
  grep -Eq ": [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+ .+$" "$work/version.out" ||
    fail "$file: no version data: $(cat "$work/version.out")"
  [ "$file" != quelvarn-cli.exe ] ||
    grep -q ": $("$linux_program" --version | cut -d' ' -f2) Quelvarn - linha de comando$" "$work/version.out" ||
    fail "quelvarn-cli.exe's version is not the program's: $(cat "$work/version.out")"
done
echo "ran: the version data of the programs and the client library"

# USUALG.ini's table of cases, read on Windows by the program's reader and by
# Windows' own.
mkdir -p "$work/profiles"
"$wine" "$test_programs/profile_reader.exe" "$(windows_path "$work/profiles")" | tr -d '\r' > "$work/profiles.out" ||
  fail "USUALG.ini read on Windows: $(grep FAIL "$work/profiles.out")"
grep -v '^FAIL' "$work/profiles.out" | grep -vF ": as Windows' reader" || true
echo "ran: USUALG.ini's table of cases on Windows"

# A text as a sed pattern that matches it literally.
sed_literal() { printf '%s' "$1" | sed 's/[][\\|&.*^$/]/\\&/g'; }

# One case: the folder whose USUALG.ini {INI} stands for, in each system's
# own form, the exit status both programs must give, their arguments. Where
# before_each names a command, it runs before each program does.
before_each=""
run_case() {
  local what=$1 folder=$2 status=$3; shift 3
  local windows_folder linux_arguments=() windows_arguments=() argument
  windows_folder=$(windows_path "$folder")
  for argument in "$@"; do
    linux_arguments+=("${argument//\{INI\}/$folder/USUALG.ini}")
    windows_arguments+=("${argument//\{INI\}/$windows_folder\\USUALG.ini}")
  done
  local linux_status=0 windows_status=0
  [ -z "$before_each" ] || $before_each
  "$linux_program" "${linux_arguments[@]}" > "$work/linux.out" 2> "$work/linux.err" || linux_status=$?
  [ -z "$before_each" ] || $before_each
  (cd "$work" && "$wine" "$programs/quelvarn-cli.exe" "${windows_arguments[@]}") \
    > "$work/windows.out" 2> "$work/windows.err" || windows_status=$?
  [ "$windows_status" = "$status" ] || fail "$what: the Windows build ended with $windows_status, not $status"
  [ "$linux_status" = "$status" ] || fail "$what: the Linux build ended with $linux_status, not $status"
  for stream in out err; do
    # CRLF line ends on Windows, and each system's own form of a path.
    tr -d '\r' < "$work/windows.$stream" > "$work/windows.$stream.lf"
    # The path as the lines and the plugin write it, and as JSON escapes it;
    # a duration is the one figure that may differ.
    local windows_path="$windows_folder\\USUALG.ini"
    sed -i -e "s|$(sed_literal "$windows_path")|$folder/USUALG.ini|g" \
      -e "s|$(sed_literal "${windows_path//\\/\\\\}")|$folder/USUALG.ini|g" \
      -e 's/"durationSeconds":[0-9.e-]*/"durationSeconds":0/' "$work/windows.$stream.lf"
    sed -i 's/"durationSeconds":[0-9.e-]*/"durationSeconds":0/' "$work/linux.$stream"
    cmp -s "$work/windows.$stream.lf" "$work/linux.$stream" ||
      fail "$what: standard $stream differs from the Linux build's: $(diff "$work/linux.$stream" "$work/windows.$stream.lf" | head -5)"
  done
  echo "ran: $what"
}
# The version, and on Windows a line after it: the client library a
# connection would load and why, said without loading it.
(cd "$work" && "$wine" "$programs/quelvarn-cli.exe" --version) > "$work/windows.out" 2> "$work/windows.err" ||
  fail "the version ended with $?"
[ "$(head -n 1 "$work/windows.out" | tr -d '\r')" = "$("$linux_program" --version)" ] ||
  fail "the version: $(cat "$work/windows.out")"
[ "$(sed -n 2p "$work/windows.out" | tr -d '\r')" = "Cliente do Firebird: \"$(windows_path "$programs")\\cliente-firebird\\fbclient.dll\", o do Quelvarn: não há fbclient.dll na pasta do programa" ] ||
  fail "the version's client library: $(sed -n 2p "$work/windows.out")"
echo "ran: the version"
run_case "the help" "$installation" 0 --help
run_case "a usage error" "$installation" 64 --check --bogus
mkdir -p "$work/Filial Água Rasa"
# A program in a console of its own, as Explorer starts one on a
# double-click: wine gives a program started on a terminal a console that no
# other process shares. What the console shows is read back from that
# terminal (wide enough that the console wraps no line), without the cursor's
# hide and show and with plain line ends; its keyboard is the caller's
# standard input.
in_own_console() {
  local shown=$1; shift
  local status=0
  LANG=C.UTF-8 script -qec "stty cols 250 rows 50; $(printf '%q ' "$wine" "$@")" /dev/null > "$shown.tty" || status=$?
  sed 's/\x1b\[?25[lh]//g; s/\r//g' "$shown.tty" > "$shown"
  return $status
}

# Text to a console is written as the console's own wide characters and reads
# as the Linux build's text, accents and all; where standard output and
# standard error share the console, in the order they were written.
console_case() {
  local what=$1 linux_ini=$2 windows_ini=$3; shift 3
  local linux_arguments=() windows_arguments=() argument
  for argument in "$@"; do
    linux_arguments+=("${argument//\{INI\}/$linux_ini}")
    windows_arguments+=("${argument//\{INI\}/$windows_ini}")
  done
  "$linux_program" "${linux_arguments[@]}" > "$work/linux.console" 2>&1 || true
  (cd "$work" && in_own_console "$work/windows.console" "$programs/quelvarn-cli.exe" "${windows_arguments[@]}" \
    < /dev/null) || true
  [ -z "$windows_ini" ] || sed -i "s|$(sed_literal "$windows_ini")|$linux_ini|g" "$work/windows.console"
  cmp -s "$work/linux.console" "$work/windows.console" ||
    fail "$what in a console: $(diff "$work/linux.console" "$work/windows.console" | head -5)"
  echo "ran: $what in a console"
}
console_case "the help" "" "" --help
console_case "an accented folder without USUALG.ini" "$work/Filial Água Rasa/USUALG.ini" \
  "$(windows_path "$work/Filial Água Rasa")\\USUALG.ini" --ini "{INI}" --check

# The plugin says a settings file it cannot read as UNKNOWN, 3.
for output in lines:2 --json:2 --nagios:3 --zabbix:2; do
  option=${output%:*}
  [ "$option" != lines ] || option=""
  run_case "an accented folder without USUALG.ini ${output%:*}" "$work/Filial Água Rasa" "${output#*:}" \
    --ini "{INI}" --check $option
done
grep -qF "Filial Água Rasa" "$work/windows.out" "$work/windows.err" ||
  fail "the accented folder did not reach the output as UTF-8"

# Against the test command's server, through the zip's own fbclient.dll:
# an installation under an accented name, logged in to with an accented
# password (SRP), checked in every output form and then run, each program on
# a database made anew the same way. Both leave the database as the other
# does, and the one run leaves nothing lagging.
if [ -n "${QUELVARN_TEST_FB_SERVER:-}" ]; then
  server_address=$QUELVARN_TEST_FB_SERVER server_password=$QUELVARN_TEST_FB_PASSWORD
  served="$work/Filial Conceição"
  mkdir -p "$served"
  write_installation "$served" "$server_address" "$server_password"
  fresh_database() { create_database "$served/DATAGES.FDB" "$schema" "$rows"; }
  served_address="$server_address:$served/DATAGES.FDB"
  fresh_database
  for output in lines:3 --json:3 --nagios:2 --zabbix:3 "--all --json":3; do
    option=${output%:*}
    [ "$option" != lines ] || option=""
    # shellcheck disable=SC2086
    run_case "a check through the server ${output%:*}" "$served" "${output##*:}" --ini "{INI}" --check $option
  done
  # The textfile each writes of the same check: the same but for its time and
  # duration.
  "$linux_program" --ini "$served/USUALG.ini" --check --prometheus "$work/linux.prom" > /dev/null 2>&1 || true
  (cd "$work" && "$wine" "$programs/quelvarn-cli.exe" --ini "$(windows_path "$served")\\USUALG.ini" --check \
    --prometheus "$(windows_path "$work")\\windows.prom") > /dev/null 2>&1 || true
  cmp -s <(grep -Ev '^quelvarn_check_(duration|last_run_timestamp)_seconds' "$work/linux.prom") \
    <(grep -Ev '^quelvarn_check_(duration|last_run_timestamp)_seconds' "$work/windows.prom") ||
    fail "the textfile of a check: $(diff "$work/linux.prom" "$work/windows.prom" | head -5)"
  echo "ran: the textfile of a check through the server"
  # The business application's own fbclient.dll beside USUALG.ini, of one
  # width or the other, or of the program's width but older than Firebird 3
  # (a library with the old entry points only), and the program's own folder
  # holding its library, none, a file that is no library, or the other
  # width's: which one the version names, how a check ends and what it
  # says; the application's file is never changed. A check of the database
  # as made ends with 3. The first case is LEIA-ME's step 1 as written: the
  # folder of the programs' width copied whole beside the application's
  # library of that width.
  mkdir -p "$work/older"
  echo 'int isc_attach_database(void) { return 0; }' > "$work/older/older.c"
  "$compiler" -shared -o "$work/older/fbclient.dll" "$work/older/older.c"
  application="$work/Aplicação Loja"
  mkdir -p "$application"
  write_installation "$application" "$server_address" "$server_password"
  create_database "$application/DATAGES.FDB" "$schema" "$rows"
  cp "$programs/quelvarn-cli.exe" "$application/"
  windows_application=$(windows_path "$application")
  library_of() { # same | other: the zip's client library of that width; older: the old client
    case $1 in
      same) echo "$programs/cliente-firebird/fbclient.dll" ;;
      other) echo "$work/$packed/$other_bits-bits/cliente-firebird/fbclient.dll" ;;
      older) echo "$work/older/fbclient.dll" ;;
    esac
  }
  application_library="\"$windows_application\\fbclient.dll\""
  own_library="\"$windows_application\\cliente-firebird\\fbclient.dll\""
  other_width="o fbclient.dll em $application_library é de $other_bits bits, e este programa é de $bits bits"
  own_other_width="fbclient.dll em $own_library é de $other_bits bits, e este programa é de $bits bits"
  remedy="Copie para a pasta do programa a pasta cliente-firebird que acompanha os programas de $bits bits no pacote do Quelvarn (nunca por cima do fbclient.dll da instalação)."
  while IFS='|' read -r application_width own status version_line said; do
    rm -rf "$application/fbclient.dll" "$application/cliente-firebird"
    cp "$(library_of "$application_width")" "$application/fbclient.dll"
    touch -d '2020-02-02 02:02' "$application/fbclient.dll"
    stamp=$(stat -c '%Y %s' "$application/fbclient.dll")
    sum=$(sha256sum < "$application/fbclient.dll")
    case $own in
      same) cp -r "$programs/." "$application/" ;;
      other) mkdir "$application/cliente-firebird"; cp "$(library_of "$own")" "$application/cliente-firebird/" ;;
      junk) mkdir "$application/cliente-firebird"; echo "not a library" > "$application/cliente-firebird/fbclient.dll" ;;
    esac
    what="an application's fbclient.dll of the $application_width width, the program's own folder holding $own"
    (cd "$application" && "$wine" "$application/quelvarn-cli.exe" --version < /dev/null) | tr -d '\r' | sed -n 2p > "$work/width.version"
    [ "$(cat "$work/width.version")" = "Cliente do Firebird: $(eval "echo \"$version_line\"")" ] ||
      fail "$what: the version says: $(cat "$work/width.version")"
    check_status=0
    (cd "$application" && "$wine" "$application/quelvarn-cli.exe" --check < /dev/null) > "$work/width.out" 2> "$work/width.err" ||
      check_status=$?
    [ "$check_status" = "$status" ] || fail "$what: the check ended with $check_status, not $status: $(head -c 300 "$work/width.err")"
    [ -z "$said" ] || grep -qF -- "$(eval "echo \"$said\"")" "$work/width.err" ||
      fail "$what: the check said: $(head -c 400 "$work/width.err")"
    [ "$(stat -c '%Y %s' "$application/fbclient.dll")" = "$stamp" ] && [ "$(sha256sum < "$application/fbclient.dll")" = "$sum" ] ||
      fail "$what: the application's fbclient.dll was changed"
    echo "ran: $what"
  done <<'CASES'
same|same|3|$application_library, o da pasta do programa, de $bits bits como ele|
other|same|3|$own_library, o do Quelvarn: $other_width|
older|same|3|$own_library, o do Quelvarn: o fbclient.dll em $application_library não é o cliente do Firebird 3 ou posterior|
same|junk|3|$application_library, o da pasta do programa, de $bits bits como ele|
other|none|2|nenhum. O ${other_width#o }; o de $bits bits que acompanha o programa não está em $own_library. $remedy|O ${other_width#o }; o de $bits bits que acompanha o programa não está em $own_library. $remedy
other|other|2|nenhum. O ${other_width#o }; o $own_other_width. $remedy|O ${other_width#o }; o $own_other_width. $remedy
other|junk|2|$own_library, o do Quelvarn: $other_width|O fbclient.dll em $own_library não pôde ser carregado (erro 193 do Windows). $remedy
CASES

  # Each run is compared by what it prints and by what it leaves.
  before_each=fresh_database
  for mode in "" --raise-only --dry-run; do
    run_case "a run ${mode:-setting every generator}" "$served" 0 --ini "{INI}" $mode
    generator_values "$served_address" > "$work/windows.values"
    fresh_database
    "$linux_program" --ini "$served/USUALG.ini" $mode > /dev/null 2>&1 || true
    generator_values "$served_address" > "$work/linux.values"
    cmp -s "$work/windows.values" "$work/linux.values" ||
      fail "a run ${mode:-setting every generator}: the generators differ: $(diff "$work/linux.values" "$work/windows.values" | head -5)"
  done
  before_each=""

  # A double-click: started with no arguments in a console of its own, beside
  # the installation's USUALG.ini, it changes nothing, shows what each mode
  # does and holds the console open until Enter.
  fresh_database
  generator_values "$served_address" > "$work/before.values"
  cp -r "$programs/quelvarn-cli.exe" "$programs/cliente-firebird" "$served/"
  mkfifo "$work/keys"
  (cd "$served" && in_own_console "$work/double-click.console" "$served/quelvarn-cli.exe" < "$work/keys") &
  clicked=$!
  exec {keyboard}> "$work/keys"
  for _ in $(seq 1 300); do
    grep -q "Tecle Enter" "$work/double-click.console.tty" 2> /dev/null && break
    sleep 0.1
  done
  sleep 1
  kill -0 "$clicked" 2> /dev/null || fail "a double-click: the console closed before Enter"
  printf '\r' >&"$keyboard"
  exec {keyboard}>&-
  status=0
  wait "$clicked" || status=$?
  [ "$status" = 0 ] || fail "a double-click ended with $status, not 0"
  grep -q "^nada foi alterado\.$" "$work/double-click.console" && grep -q "^Uso: quelvarn-cli" "$work/double-click.console" ||
    fail "a double-click showed: $(head -5 "$work/double-click.console")"
  generator_values "$served_address" | cmp -s - "$work/before.values" || fail "a double-click changed generators"
  rm -r "$served/quelvarn-cli.exe" "$served/cliente-firebird"
  echo "ran: a double-click"

  # Ctrl+C during a run (SIGINT to wine, which the program gets as the
  # console's Ctrl+C): the statement in progress, held at a gate, is
  # finished with the entries it reads together, no other begun, and the
  # status is 130, as on Linux.
  interrupted_run() {
    local system=$1; shift
    create_database "$served/DATAGES.FDB" "$schema" "$rows" "$repo/tests/data/gate-at-config-cst.sql"
    "$@" > "$work/$system.out" 2> "$work/$system.err" &
    local program=$! status=0
    for _ in $(seq 1 300); do
      [ "$(generator_value "$served_address" TEST_GATE_ARRIVED)" = 1 ] && break
      sleep 0.1
    done
    kill -INT "$program"
    # wine hands the signal to the program's console handler in a thread of
    # its own: the gate opens once that has surely run.
    sleep 2
    generator_value "$served_address" TEST_GATE_OPEN 1 > /dev/null
    wait "$program" || status=$?
    [ "$status" = 130 ] || fail "Ctrl+C, $system: ended with $status, not 130: $(tail -c 300 "$work/$system.err")"
    tr -d '\r' < "$work/$system.out" > "$work/$system.out.lf"
  }
  interrupted_run linux "$linux_program" --ini "$served/USUALG.ini"
  interrupted_run windows "$wine" "$programs/quelvarn-cli.exe" --ini "$(windows_path "$served")\\USUALG.ini"
  grep -q '^Interrompido após [0-9]* de 74\. ' "$work/windows.out.lf" ||
    fail "Ctrl+C: the run did not stop after the entry in progress: $(tail -n 3 "$work/windows.out.lf")"
  cmp -s "$work/linux.out.lf" "$work/windows.out.lf" ||
    fail "Ctrl+C: the output differs from the Linux build's: $(diff "$work/linux.out.lf" "$work/windows.out.lf" | head -5)"
  echo "ran: Ctrl+C during a run"

  # A plugin still waiting for a server at -t says UNKNOWN and ends: a
  # listener that never answers holds the check.
  python3 -c 'import socket, sys, time
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
print(listener.getsockname()[1], flush=True)
time.sleep(120)' > "$work/silent.port" &
  silent=$!
  for _ in $(seq 1 100); do [ -s "$work/silent.port" ] && break; sleep 0.1; done
  silent_installation="$work/Silenciosa"
  mkdir -p "$silent_installation"
  write_installation "$silent_installation" "127.0.0.1/$(cat "$work/silent.port")" "nunca-enviada"
  printf 'ConnectTimeout=30\r\n' >> "$silent_installation/quelvarn.conf"
  run_case "a plugin ended at -t" "$silent_installation" 3 --ini "{INI}" --check --nagios --instance loja -t 1
  grep -qx 'QUELVARN UNKNOWN - loja: o check não terminou em 1 s (-t)' "$work/windows.out.lf" ||
    fail "-t: $(cat "$work/windows.out.lf")"
  kill "$silent" 2> /dev/null || true
else
  [ "${QUELVARN_TEST_REQUIRE_SERVER:-}" != 1 ] || fail "no test server was started"
  echo "no test server (QUELVARN_TEST_FB_SERVER): the cases through a server were skipped"
fi

# One case of the Windows build alone: its exit status must be 2 and its
# output must hold the text given.
windows_case() {
  local what=$1 expected=$2; shift 2
  local status=0
  (cd "$work" && "$wine" "$work/bin/quelvarn-cli.exe" --ini "$windows_installation\\USUALG.ini" "$@") \
    > "$work/windows.out" 2> "$work/windows.err" || status=$?
  [ "$status" = 2 ] || fail "$what: ended with $status, not 2"
  tr -d '\r' < "$work/windows.out" > "$work/out.lf"
  tr -d '\r' < "$work/windows.err" > "$work/err.lf"
  grep -qF -- "$expected" "$work/out.lf" "$work/err.lf" || fail "$what: $(head -c 400 "$work/out.lf" "$work/err.lf")"
  echo "ran: $what"
}

# quelvarn.conf that others may read or change, by its access list (wine
# gives a file's permissions for others as an entry for Everyone): refused
# before any connection, the remedy an icacls command; one for its owner
# alone goes on to the connection.
conf="$installation/quelvarn.conf"
windows_conf="$windows_installation\\quelvarn.conf"
printf '[Quelvarn]\r\nDatabasePassword=segredo\r\n' > "$conf"
icacls_remedy="icacls \"$windows_conf\" /inheritance:r /remove *S-1-1-0 *S-1-5-32-545 *S-1-5-11 /grant:r \"%USERNAME%:F\" *S-1-5-18:F *S-1-5-32-544:F"
for permissions in "644:pode ser lido por outros usuários; a conexão não foi tentada. Deixe-o legível só pelo dono: $icacls_remedy" \
  "622:pode ser alterado por outros usuários; a conexão não foi tentada. Deixe-o gravável só pelo dono: $icacls_remedy"; do
  chmod "${permissions%%:*}" "$conf"
  windows_case "quelvarn.conf of mode ${permissions%%:*}" "O arquivo de senha \"$windows_conf\" ${permissions#*:}" --check
done
chmod 600 "$conf"

# No fbclient.dll: said in Portuguese, naming it and the program's folder.
windows_case "a check without fbclient.dll" \
  "A biblioteca cliente do Firebird, fbclient.dll, não foi encontrada na pasta do programa (\"$windows_bin\")" --check
windows_case "JSON without fbclient.dll" '"kind": "connection"' --check --json
windows_case "the plugin without fbclient.dll" "QUELVARN CRITICAL - Loja São João: A biblioteca cliente do Firebird" \
  --check --nagios
windows_case "Zabbix without fbclient.dll" '"success":0,"failure":"connection"' --check --zabbix
# The textfile of a check that could not connect is still written, whole,
# with its reason, under a name of any characters, and nothing else is left
# in its folder; a folder at the target's name is refused, not replaced.
textfiles="$work/métricas"
mkdir -p "$textfiles/já existe.prom"
windows_textfiles=$(windows_path "$textfiles")
status=0
(cd "$work" && "$wine" "$work/bin/quelvarn-cli.exe" --ini "$windows_installation\\USUALG.ini" --check \
  --prometheus "$windows_textfiles\\Łódź São João.prom") > /dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "the textfile of a failed check: ended with $status, not 2"
grep -qx 'quelvarn_check_failure{installation="Loja São João",reason="connection"} 1' "$textfiles/Łódź São João.prom" ||
  fail "the textfile of a failed check: $(head -c 300 "$textfiles/Łódź São João.prom" 2>&1)"
[ "$(ls -A "$textfiles" | sort | tr '\n' '|')" = "já existe.prom|Łódź São João.prom|" ] ||
  fail "the textfile's folder holds: $(ls -A "$textfiles")"
echo "ran: the textfile of a failed check"
status=0
(cd "$work" && "$wine" "$work/bin/quelvarn-cli.exe" --ini "$windows_installation\\USUALG.ini" --check \
  --prometheus "$windows_textfiles\\já existe.prom") > /dev/null 2> "$work/windows.err" || status=$?
[ "$status" = 74 ] || fail "a folder as the textfile: ended with $status, not 74"
grep -qF "o arquivo de métricas \"$windows_textfiles\\já existe.prom\" não foi gravado: já existe ali uma pasta, não um arquivo comum" \
  "$work/windows.err" || fail "a folder as the textfile: $(cat "$work/windows.err")"
[ -d "$textfiles/já existe.prom" ] || fail "a folder as the textfile was replaced"
echo "ran: a folder as the textfile"

# A file of that name that is no library: said, not another one taken.
echo "not a library" > "$work/bin/fbclient.dll"
windows_case "an fbclient.dll that is no library" \
  "O fbclient.dll em \"$windows_bin\\fbclient.dll\" não é uma biblioteca de $bits bits para Windows" --check
# One copied without a library it needs (as a client library copied without
# its runtime is): said as that.
mkdir -p "$work/fixture"
echo 'int companion(void) { return 1; }' > "$work/fixture/companion.c"
echo 'int companion(void); int fb_get_master_interface(void) { return companion(); }' > "$work/fixture/client.c"
"$compiler" -shared -o "$work/fixture/companion.dll" "$work/fixture/companion.c" \
  -Wl,--out-implib,"$work/fixture/libcompanion.a"
"$compiler" -shared -o "$work/bin/fbclient.dll" "$work/fixture/client.c" -L"$work/fixture" -lcompanion
windows_case "an fbclient.dll without a library it needs" \
  "O fbclient.dll em \"$windows_bin\\fbclient.dll\" não pôde ser carregado: falta ao lado dele uma das bibliotecas de que ele precisa (erro 126 do Windows)" --check
# With its companion it loads, but it is no Firebird client of 3.0 or later.
cp "$work/fixture/companion.dll" "$work/bin/"
windows_case "a library of that name that is no Firebird client" \
  "O fbclient.dll carregado (\"$windows_bin\\fbclient.dll\") não é o cliente do Firebird 3 ou posterior: faltam nele funções do cliente." --check

[ "$failures" -eq 0 ] || exit 1
echo "the Windows build under wine says what the Linux build says"
