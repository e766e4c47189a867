#!/usr/bin/env bash
# End-to-end checks of the Windows program under Wine on an X display (Xvfb), one scenario per run:
#   gui_e2e.sh program-unreachable   BrevantDataSnap.exe itself: no Windows Firebird client exists here, so it
#                                    takes the unreachable-database path; meanwhile a Linux client calls
#                                    EchoString (its module's failed creation shows a box on the worker
#                                    thread) and a second instance fails on the taken port
#   gui_e2e.sh window-and-tray       the real window, tray icon and boxes with a connected status connection:
#                                    labels, minimise to the tray with the balloon, restore, "Sair" answered
#                                    No then the close answered Yes, the Run entry
#   gui_e2e.sh end-session           the end of the user's session while the program sits in the tray
#   gui_e2e.sh worker-box            a box raised on a worker thread holds only that thread
#   gui_e2e.sh start-minimized       started with the minimised show command
#   gui_e2e.sh high-dpi              the window at 120 dpi
#
# Needs: DISPLAY (an X server such as Xvfb without a window manager), WINEPREFIX with its wineserver and
# services already running (scripts/wine-session.sh start), wine, xdotool, ImageMagick's import/convert and
# python3. Without DISPLAY the scenario is skipped (exit 77), unless BREVANT_REQUIRE_DISPLAY=1 makes that a
# failure. Screenshots go to $BREVANT_SHOTS (default /tmp/brevant-host-shots).
#
# Paths come from the environment: BREVANT_EXE, BREVANT_HARNESS, BREVANT_PROBE, BREVANT_CONFIG (brevant-config.exe)
# and BREVANT_LINUX_CLIENT (the Linux build's datasnap_test_client; default: the linux-debug preset's).
set -uo pipefail

scenario="${1:?scenario}"
repo="$(cd "$(dirname "$0")/../../.." && pwd)"
linux_client="${BREVANT_LINUX_CLIENT:-$repo/build/linux-debug/tests/datasnap/datasnap_test_client}"
shots="${BREVANT_SHOTS:-/tmp/brevant-host-shots}"
harness_port=42311

if [ -z "${DISPLAY:-}" ]; then
  if [ "${BREVANT_REQUIRE_DISPLAY:-0}" = 1 ]; then
    echo "FAIL: no DISPLAY, but BREVANT_REQUIRE_DISPLAY=1 (start Xvfb and export DISPLAY)"
    exit 1
  fi
  echo "SKIP: no DISPLAY (start Xvfb and export DISPLAY to run the window tests)"
  exit 77
fi
for tool in wine wineboot xdotool import convert python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh --windows)"; exit 1; }
done
[ -n "${WINEPREFIX:-}" ] || echo "warning: WINEPREFIX is not set; Wine uses its default prefix" >&2
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$shots"
work="$(mktemp -d)"
started=()

cleanup() {
  for name in "${started[@]}"; do
    [ -f "$work/$name.exit" ] || kill "$(cat "$work/$name.pid" 2>/dev/null)" 2>/dev/null
  done
  wait
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($scenario): $*"
  probe list >&2
  shot "failure-$scenario"
  exit 1
}
pass() { echo "ok - $*"; }

# Wine programs never write into a pipe that the test runner waits on: their output goes through a file.
probe() {
  wine "$BREVANT_PROBE" "$@" >"$work/probe.out" 2>/dev/null </dev/null
  local status=$?
  cat "$work/probe.out"
  return $status
}
reg() { wine reg "$@" >/dev/null 2>&1 </dev/null; }
shot() { import -window root "$shots/$1.png" 2>/dev/null; }

# Starts a Windows program in the background; its exit code lands in $work/<name>.exit.
start() {
  local name="$1"
  shift
  echo "$1" >"$work/$name.program"
  (
    wine "$@" >"$work/$name.log" 2>&1 </dev/null &
    echo $! >"$work/$name.pid"
    wait $!
    echo $? >"$work/$name.exit"
  ) &
  started+=("$name")
}
exit_code_of() {  # waits for the program to end
  local name="$1"
  for _ in $(seq 1 600); do
    [ -f "$work/$name.exit" ] && { cat "$work/$name.exit"; return; }
    sleep 0.1
  done
  backtraces "$(cat "$work/$name.program")" >&2
  echo "still running"
}

# Every thread's stack of a program that does not end, on standard error for the failure report: Wine's
# debugger gives the addresses, the cross binutils the files and functions behind them.
backtraces() {  # backtraces PROGRAM.exe
  local program="$1" base wpid line address
  base="$(basename "$program")"
  wpid="$(timeout 30 winedbg --command "info process" </dev/null 2>/dev/null |
    awk -v quoted="'$base'" 'index($0, quoted) { print $1; exit }')"
  [ -n "$wpid" ] || { echo "(no process $base to take backtraces of)"; return 0; }
  echo "--- threads of $base, still running:"
  timeout 90 winedbg --command "bt all" "0x$wpid" </dev/null 2>/dev/null |
    awk -v base="$base" '/^Backtracing for thread/ { keep = index($0, base) > 0 } keep' |
    while IFS= read -r line; do
      echo "$line"
      address="$(sed -n "s/^.* 0x\([0-9a-f]*\) in ${base%.exe} (+0x[0-9a-f]*).*/\1/p" <<<"$line")"
      [ -z "$address" ] ||
        echo "      $(x86_64-w64-mingw32-addr2line -f -C -e "$program" "0x$address" 2>/dev/null | paste -sd' ')"
    done
}
still_running() { [ ! -f "$work/$1.exit" ]; }

listening() {  # listening HOST PORT
  python3 - "$1" "$2" <<'PY'
import socket, sys
try:
    socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=3).close()
except OSError:
    sys.exit(1)
PY
}

# The text of child control `id` in the last dump.
child_text() { sed -n "s/^child id=$1 [^ ]* [^ ]* [^ ]* [^ ]* text=//p" "$work/dump"; }
child_line() { grep "^child id=$1 " "$work/dump"; }
dump() { probe dump "$1" >"$work/dump" || fail "no window \"$1\""; }
window_field() { sed -n "s/^window .* $1=\([^ ]*\).*/\1/p" "$work/dump"; }

pixel() {  # pixel SHOT X Y -> RRGGBB
  convert "$shots/$1.png" -format "%[hex:p{$2,$3}]" info: 2>/dev/null | cut -c1-6
}

database_settings() {  # Conexao Servidor BancoDados
  reg add 'HKCU\Software\Orbenza\Database' /v Conexao /t REG_DWORD /d "$1" /f
  reg add 'HKCU\Software\Orbenza\Database' /v Servidor /t REG_SZ /d "$2" /f
  reg add 'HKCU\Software\Orbenza\Database' /v BancoDados /t REG_SZ /d "$3" /f
}
run_key='HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Run'
run_value() {
  wine reg query "$run_key" /v BrevantDataSnap >"$work/reg.out" 2>/dev/null </dev/null || return 1
  sed -n 's/^ *BrevantDataSnap *REG_SZ *//p' "$work/reg.out" | tr -d '\r'
}

wait_until() {  # wait_until SECONDS COMMAND...
  local limit=$(($1 * 10))
  shift
  for _ in $(seq 1 "$limit"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
window_hidden() { probe dump DataSnap >"$work/dump" && grep -q "^window .* visible=0" "$work/dump"; }
window_shown() { probe dump DataSnap >"$work/dump" && grep -q "^window .* visible=1" "$work/dump"; }
balloon_shown() { probe list | grep -qF "tooltips_class32 | $1"; }

# Where the notification area shows the icon: Wine's own tray window when no desktop tray exists.
tray_icon_point() {
  probe dump "Wine System Tray" >"$work/tray" || fail "no notification area"
  local origin
  origin="$(sed -n 's/^window .* origin=\([0-9-]*,[0-9-]*\).*/\1/p' "$work/tray")"
  echo "$((${origin%,*} + 10)) $((${origin#*,} + 10))"
}

expect_labels() {
  dump DataSnap
  [ "$(window_field client)" = 882x463 ] || fail "client area $(window_field client), not 882x463"
  [ "$(child_text 102)" = 'Banco de Dados:srv01:C:\DATA\SALES.FDB' ] || fail "Label2: $(child_text 102)"
  [ "$(child_text 104)" = 'Porta:          211' ] || fail "Label4: $(child_text 104)"
  [ "$(child_text 108)" = 1.0.5.30 ] || fail "version display: $(child_text 108)"
  [ "$(child_text 107)" = DataSnap ] || fail "RzLabel2: $(child_text 107)"
  [ "$(child_text 109)" = 'Iniciar com Windows' ] || fail "check box: $(child_text 109)"
  child_line 106 | grep -q "visible=0" || fail "the banner is shown"
}

case "$scenario" in
  program-unreachable)
    database_settings 1 127.0.0.1 'C:\DATA\SALES.FDB'
    # The server account a Linux client presents, set up as an installation would with brevant-config.
    server_password="e2e-$RANDOM-secret"
    printf '%s\n' "$server_password" >"$work/password"
    wine "$BREVANT_CONFIG" set-server-account demo <"$work/password" >"$work/config.out" 2>&1 ||
      fail "brevant-config set-server-account: $(cat "$work/config.out")"
    rm -f "$work/password"
    [ -x "$linux_client" ] || fail "no Linux client at $linux_client (build the linux-debug preset first)"
    listening 127.0.0.1 211 && fail "port 211 is in use before the start"
    start first "$BREVANT_EXE"
    probe wait "Brevant DataSnap" "fbclient.dll" 60 >/dev/null || fail "no box about the Firebird client library"
    dump "Brevant DataSnap"
    case "$(child_text 200)" in "client library not found: fbclient.dll"*) ;; *) fail "box text: $(child_text 200)" ;; esac
    child_line 201 >/dev/null || fail "the error box has no icon"
    [ "$(child_text 100)" = OK ] || fail "the error box's button: $(child_text 100)"
    shot unreachable-1-library-error
    listening 127.0.0.1 211 && fail "port 211 listens before the status connection was tried"
    pass "the status connection fails first with the client library's error, the server is not started yet"

    probe click "Brevant DataSnap" OK "fbclient.dll" >/dev/null
    probe wait "Brevant DataSnap" "Não Foi possivel" 60 >/dev/null || fail "no message about the database"
    dump "Brevant DataSnap"
    [ "$(child_text 200)" = 'Não Foi possivel se conectar ao Banco de Dados, verifique a conexão \r verifique tambe Firebird Parado ou não instalado' ] ||
      fail "message text: $(child_text 200)"
    child_line 201 >/dev/null && fail "the plain message box shows an icon"
    [ "$(child_text 100)" = OK ] && ! child_line 101 >/dev/null || fail "the plain box has more than one OK button"
    shot unreachable-2-message
    listening 127.0.0.1 211 || fail "port 211 does not listen (IPv4) while the message is shown"
    listening ::1 211 || fail "port 211 does not listen (IPv6) while the message is shown"
    pass "the Portuguese message, with port 211 listening on IPv4 and IPv6 meanwhile"
    # Meanwhile a Linux client calls EchoString: its module's creation fails on the worker thread (no
    # fbclient.dll), that box holds the call until it is answered, then the reply arrives while the message
    # stays on screen.
    "$linux_client" 127.0.0.1 211 demo "$server_password" echo "olá, servidor" >"$work/client.out" 2>&1 &
    client_pid=$!
    probe wait "Brevant DataSnap" "client library not found: fbclient.dll" 60 >/dev/null ||
      fail "no box from the module's creation on the worker thread"
    shot unreachable-2b-module-box
    kill -0 "$client_pid" 2>/dev/null || fail "the call did not wait for the box: $(cat "$work/client.out")"
    probe click "Brevant DataSnap" OK "client library not found: fbclient.dll" >/dev/null
    wait "$client_pid" || fail "the client failed: $(cat "$work/client.out")"
    [ "$(cat "$work/client.out")" = "olá, servidor" ] || fail "EchoString answered: $(cat "$work/client.out")"
    probe wait "Brevant DataSnap" "Não Foi possivel" 5 >/dev/null || fail "the message went away with the box"
    "$linux_client" 127.0.0.1 211 demo wrong-password echo x >"$work/client.out" 2>&1 &&
      fail "a wrong password was accepted"
    grep -q "Authentication manager rejected user credentials" "$work/client.out" ||
      fail "the refusal: $(cat "$work/client.out")"
    pass "a Linux client authenticates and calls EchoString; the module's failed creation holds only its call"

    start second "$BREVANT_EXE"
    probe wait "Brevant DataSnap" "fbclient.dll" 60 >/dev/null || fail "the second instance shows no library box"
    probe click "Brevant DataSnap" OK "fbclient.dll" >/dev/null
    probe wait "Application Error" "" 60 >/dev/null || fail "no Application Error box"
    dump "Application Error"
    grep -Eq '^child id=[0-9-]+ class=Static .*text=Exception EIdCouldNotBindSocket in module BrevantDataSnap\.exe at [0-9A-F]{16}\.\\r\\nCould not bind socket\. Address and port are already in use\.(\\r\\n)?$' "$work/dump" ||
      fail "Application Error text: $(grep '^child' "$work/dump")"
    shot unreachable-3-application-error
    probe click "Application Error" OK >/dev/null
    code="$(exit_code_of second)"
    [ "$code" = 1 ] || fail "second instance ended with $code, not 1"
    pass "a second instance fails with the Application Error box and exit code 1"
    still_running first || fail "the first instance ended"
    listening 127.0.0.1 211 || fail "the first instance lost port 211"

    probe click "Brevant DataSnap" OK "Não Foi possivel" >/dev/null
    code="$(exit_code_of first)"
    [ "$code" = 0 ] || fail "the first instance ended with $code, not 0"
    wait_until 15 bash -c "! python3 -c 'import socket; socket.create_connection((\"127.0.0.1\", 211), timeout=1)' 2>/dev/null" ||
      fail "port 211 still listens after the end"
    pass "after the message the program ends with exit code 0 and the port closes"
    ;;

  window-and-tray)
    database_settings 1 srv01 'C:\DATA\SALES.FDB'
    reg delete "$run_key" /v BrevantDataSnap /f
    start harness "$BREVANT_HARNESS" connected "$harness_port"
    probe wait DataSnap "Porta:" 60 >/dev/null || fail "the status window did not appear"
    expect_labels
    style="$(window_field style)"
    (((style & 0x00020000) != 0)) || fail "no minimise button"
    (((style & 0x00010000) == 0)) || fail "a maximise button"
    (((style & 0x00040000) == 0)) || fail "a sizing border"
    wait_until 10 bash -c "wine '$BREVANT_PROBE' dump DataSnap </dev/null 2>/dev/null | grep -q '^child id=101 .*text=.\+'" ||
      fail "the clock does not tick"
    pass "labels, version, client area 882x463, fixed border with minimise only, clock ticking"
    dump DataSnap
    origin="$(window_field origin)"
    ox="${origin%,*}"
    oy="${origin#*,}"
    shot window-1-shown
    [ "$(pixel window-1-shown $((ox + 700)) $((oy + 265)))" = E4E9EC ] || fail "window colour $(pixel window-1-shown $((ox + 700)) $((oy + 265)))"
    [ "$(pixel window-1-shown $((ox + 560)) $((oy + 110)))" = 2B5C55 ] || fail "panel colour $(pixel window-1-shown $((ox + 560)) $((oy + 110)))"
    pass "the style's window and panel colours are on screen"
    listening 127.0.0.1 "$harness_port" || fail "the server does not listen"

    probe post DataSnap 0x0112 0xF020 0 >/dev/null  # WM_SYSCOMMAND SC_MINIMIZE: the minimise button
    wait_until 10 window_hidden || fail "minimising did not hide the window"
    wait_until 10 balloon_shown "Servidor Brevant DataSnap Iniciado com sucesso" || fail "no balloon"
    shot window-2-tray-balloon
    pass "minimise hides the window into the tray with the balloon"

    read -r tx ty <<<"$(tray_icon_point)"
    xdotool mousemove "$tx" "$ty" click --repeat 2 --delay 80 1
    wait_until 10 window_shown || fail "a double-click on the tray icon did not restore the window"
    expect_labels
    grep -q "^window .* iconic=0" "$work/dump" || fail "the restored window is still minimised"
    shot window-3-restored
    pass "a double-click on the tray icon restores the window"

    probe post DataSnap 0x0112 0xF020 0 >/dev/null
    wait_until 10 window_hidden || fail "the second minimise did not hide the window"
    xdotool mousemove "$tx" "$ty" click 3
    sleep 1
    shot window-4-tray-menu
    xdotool key Down Down Return  # "Abrir", separator, "Sair"
    probe wait Confirm "deseja realmente sair do Sistema?" 30 >/dev/null || fail "Sair asked nothing"
    dump Confirm
    [ "$(child_text 200)" = 'deseja realmente sair do Sistema?\r esta operação interrompe a conexão do Android com Firebird' ] ||
      fail "question: $(child_text 200)"
    [ "$(child_text 100)" = '&Yes' ] && [ "$(child_text 101)" = '&No' ] || fail "buttons: $(child_text 100) $(child_text 101)"
    child_line 100 | grep -Eq "style=[0-9]+" && (($(child_line 100 | sed 's/.*style=\([0-9]*\).*/\1/') & 1)) ||
      fail "&Yes is not the default button"
    child_line 201 >/dev/null || fail "the question has no icon"
    shot window-5-confirm
    probe post Confirm 0x0111 2 0 >/dev/null  # IDCANCEL: what Escape sends
    probe gone Confirm 10 || fail "the question stayed"
    sleep 1
    still_running harness || fail "answering No ended the program"
    window_hidden || fail "answering No changed the window"
    run_value >/dev/null && fail "answering No wrote the autostart entry"
    pass "Sair from the tray menu asks; No leaves the program in the tray and writes nothing"

    xdotool mousemove "$tx" "$ty" click 3
    sleep 1
    xdotool key Down Return  # "Abrir"
    wait_until 10 window_shown || fail "Abrir did not restore the window"
    pass "Abrir restores the window"

    probe post DataSnap 0x0010 0 0 >/dev/null  # WM_CLOSE: the close button, Alt+F4
    probe wait Confirm "" 30 >/dev/null || fail "closing asked nothing"
    probe post Confirm 0x0111 1 0 >/dev/null  # IDOK: what Enter sends, the default button
    code="$(exit_code_of harness)"
    [ "$code" = 0 ] || fail "the confirmed exit ended with $code, not 0"
    expected="\"$(winepath -w "$BREVANT_HARNESS" 2>/dev/null </dev/null)\""
    [ "$(run_value)" = "$expected" ] || fail "Run entry: $(run_value), not $expected"
    pass "closing answered Yes writes the quoted program path into the Run key and ends with 0"
    ;;

  end-session)
    database_settings 1 srv01 'C:\DATA\SALES.FDB'
    reg delete "$run_key" /v BrevantDataSnap /f
    start direct "$BREVANT_HARNESS" connected "$harness_port"
    probe wait DataSnap "Porta:" 60 >/dev/null || fail "the status window did not appear"
    probe post DataSnap 0x0112 0xF020 0 >/dev/null
    wait_until 10 window_hidden || fail "minimising did not hide the window"
    [ "$(probe send DataSnap 0x0011 0 0)" = result=1 ] || fail "WM_QUERYENDSESSION was not answered yes"
    probe send DataSnap 0x0016 1 0 >/dev/null  # WM_ENDSESSION, the session ends
    code="$(exit_code_of direct)"
    [ "$code" = 0 ] || fail "the end of the session ended the program with $code"
    pass "WM_QUERYENDSESSION is answered yes; WM_ENDSESSION ends the program with 0"

    start wineboot "$BREVANT_HARNESS" connected "$harness_port"
    probe wait DataSnap "Porta:" 60 >/dev/null || fail "the status window did not appear"
    probe post DataSnap 0x0112 0xF020 0 >/dev/null
    wait_until 10 window_hidden || fail "minimising did not hide the window"
    wineboot --end-session </dev/null >/dev/null 2>&1
    code="$(exit_code_of wineboot)"
    [ "$code" = 0 ] || fail "wineboot --end-session ended the program with $code"
    probe list | grep -q "Confirm" && fail "a question was asked"
    run_value >/dev/null && fail "the end of the session wrote the autostart entry"
    pass "wineboot --end-session ends the program from the tray without the question or the Run entry"
    # Wine's services went with the session: start them again outside the test runner's pipes.
    wine cmd /c exit </dev/null >/dev/null 2>&1
    ;;

  worker-box)
    database_settings 1 srv01 'C:\DATA\SALES.FDB'
    start harness "$BREVANT_HARNESS" connected "$harness_port" report-on-connect
    probe wait DataSnap "Porta:" 60 >/dev/null || fail "the status window did not appear"
    python3 - "$harness_port" >"$work/client.out" 2>&1 <<'PY' &
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.settimeout(120)
print("eof" if s.recv(1) == b"" else "data")
PY
    client=$!
    probe wait "Brevant DataSnap" "fbclient.dll" 60 >/dev/null || fail "no box from the worker thread"
    dump "Brevant DataSnap"
    [ "$(child_text 200)" = "client library not found: fbclient.dll." ] || fail "box text: $(child_text 200)"
    child_line 201 >/dev/null || fail "the error box has no icon"
    shot worker-1-box
    # The clock label as read now, and a check that it shows another time later; a dump that fails or
    # misses the label counts as no change, so only a clock that really stands still fails.
    clock_line() { wine "$BREVANT_PROBE" dump DataSnap </dev/null 2>/dev/null | grep '^child id=101 .* text=..*'; }
    read_first_clock() { first_clock="$(clock_line)"; }
    wait_until 10 read_first_clock || fail "the window's clock could not be read"
    clock_moved() { last_clock="$(clock_line)" && [ "$last_clock" != "$first_clock" ]; }
    if ! wait_until 20 clock_moved; then
      backtraces "$BREVANT_HARNESS" >&2
      fail "the clock stopped while the worker's box was up (first: $first_clock; last: ${last_clock:-unreadable})"
    fi
    kill -0 "$client" 2>/dev/null || fail "the worker let the connection go before its box was answered"
    pass "the box on the worker thread holds its connection while the window's clock goes on"
    probe click "Brevant DataSnap" OK "fbclient.dll" >/dev/null
    wait "$client"
    [ "$(cat "$work/client.out")" = eof ] || fail "client: $(cat "$work/client.out")"
    pass "once answered, the worker goes on and ends the connection"
    probe post DataSnap 0x0010 0 0 >/dev/null
    probe wait Confirm "" 30 >/dev/null || fail "closing asked nothing"
    probe click Confirm "&Yes" >/dev/null
    [ "$(exit_code_of harness)" = 0 ] || fail "the program did not end with 0"
    ;;

  start-minimized)
    database_settings 1 srv01 'C:\DATA\SALES.FDB'
    # SW_SHOWMINNOACTIVE, the show command of a shortcut set to start minimised.
    start harness "$BREVANT_PROBE" run 7 "$(winepath -w "$BREVANT_HARNESS" 2>/dev/null </dev/null)" connected "$harness_port"
    wait_until 60 balloon_shown "Servidor Brevant DataSnap Iniciado com sucesso" || fail "no balloon at the minimised start"
    wait_until 30 bash -c "wine '$BREVANT_PROBE' dump DataSnap </dev/null 2>/dev/null | grep -q '^window .* visible=1 iconic=1'" ||
      fail "the window is not shown minimised"
    dump DataSnap
    [ "$(child_text 102)" = 'Banco de Dados:srv01:C:\DATA\SALES.FDB' ] || fail "FormShow did not run: $(child_text 102)"
    shot minimized-1-balloon
    pass "started minimised: the balloon, then the window shown minimised with its labels"
    probe post DataSnap 0x0010 0 0 >/dev/null
    probe wait Confirm "" 30 >/dev/null || fail "closing asked nothing"
    probe click Confirm "&Yes" >/dev/null
    [ "$(exit_code_of harness)" = 0 ] || fail "the program did not end with 0"
    ;;

  high-dpi)
    database_settings 1 srv01 'C:\DATA\SALES.FDB'
    reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 120 /f
    start harness "$BREVANT_HARNESS" connected "$harness_port"
    probe wait DataSnap "Porta:" 60 >/dev/null
    found=$?
    reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f
    [ "$found" = 0 ] || fail "the status window did not appear"
    dump DataSnap
    shot dpi-1-window
    [ "$(window_field client)" = 1103x579 ] || fail "client area at 120 dpi: $(window_field client), not 1103x579"
    child_line 102 | grep -q "place=36,438,630x17" || fail "Label2 at 120 dpi: $(child_line 102)"
    pass "at 120 dpi the client area and the controls scale by 1.25"
    probe post DataSnap 0x0010 0 0 >/dev/null
    probe wait Confirm "" 30 >/dev/null || fail "closing asked nothing"
    probe click Confirm "&Yes" >/dev/null
    [ "$(exit_code_of harness)" = 0 ] || fail "the program did not end with 0"
    ;;

  *)
    echo "unknown scenario $scenario"
    exit 2
    ;;
esac
echo "PASS: $scenario"
