#!/usr/bin/env bash
# A private Firebird server for the tests: loopback only, its own port, configuration, lock folder and
# security database (with SYSDBA's password set to a known test value), so it never touches or depends on
# a Firebird server the machine may already run.
#
#   scripts/firebird-test-server.sh start   prints the settings the tests read (also written to $ROOT/env)
#   scripts/firebird-test-server.sh stop
#   scripts/firebird-test-server.sh env     prints the settings of the running server
#
# Settings (environment): BREVANT_TEST_FB_ROOT (default /tmp/brevant-firebird-test),
# BREVANT_TEST_FB_PORT (default 3051), BREVANT_TEST_FB_PASSWORD (default masterkey).
set -euo pipefail

root="${BREVANT_TEST_FB_ROOT:-/tmp/brevant-firebird-test}"
port="${BREVANT_TEST_FB_PORT:-3051}"
password="${BREVANT_TEST_FB_PASSWORD:-masterkey}"
system_conf=/etc/firebird/3.0

die() { echo "firebird-test-server: $*" >&2; exit 1; }

running_pid() {
  [ -f "$root/server.pid" ] || return 1
  local pid; pid=$(cat "$root/server.pid")
  kill -0 "$pid" 2>/dev/null && echo "$pid"
}

print_env() {
  cat <<ENV
BREVANT_TEST_FB_HOST=localhost/$port
BREVANT_TEST_FB_USER=SYSDBA
BREVANT_TEST_FB_PASSWORD=$password
BREVANT_TEST_FB_DATA=$root/data
ENV
}

start() {
  [ "$(id -u)" -eq 0 ] || die "must run as root (the server runs as user firebird)"
  command -v isql-fb >/dev/null || die "isql-fb is missing: run scripts/install-deps.sh"
  id firebird >/dev/null 2>&1 || die "user firebird is missing: install firebird3.0-server"
  if running_pid >/dev/null; then print_env | tee "$root/env"; return; fi

  rm -rf "$root"
  mkdir -p "$root/conf" "$root/lock" "$root/data"
  cp "$system_conf/databases.conf" "$system_conf/plugins.conf" "$system_conf/fbtrace.conf" "$root/conf/"
  # Character sets beyond the built-in ones (WIN1252, …) load from intl/ beside the configuration; a link to
  # the system folder is not enough, it must be a copy.
  cp -r /usr/lib/x86_64-linux-gnu/firebird/3.0/intl "$root/conf/"
  cat > "$root/conf/firebird.conf" <<CONF
RemoteBindAddress = 127.0.0.1
RemoteServicePort = $port
UdfAccess = None
SecurityDatabase = $root/security3.fdb
CONF
  # A fresh security database that is its own security database, so that "create user" lands in it.
  FIREBIRD="$root/conf" FIREBIRD_LOCK="$root/lock" isql-fb -q -bail >/dev/null <<SQL
create database '$root/security3.fdb' user 'SYSDBA';
create user SYSDBA password '$password' using plugin Srp;
commit;
SQL
  chown -R firebird:firebird "$root"
  chmod 755 "$root"
  find "$root/conf" -type d -exec chmod 755 {} +
  find "$root/conf" -type f -exec chmod 644 {} +
  chmod 1777 "$root/data"

  FIREBIRD="$root/conf" FIREBIRD_LOCK="$root/lock" setsid runuser -u firebird -- /usr/sbin/firebird \
    </dev/null >"$root/server.log" 2>&1 &
  echo $! > "$root/server.pid"
  for _ in $(seq 50); do
    if (echo > "/dev/tcp/127.0.0.1/$port") 2>/dev/null; then print_env | tee "$root/env"; return; fi
    sleep 0.1
  done
  stop
  die "the server did not start listening on 127.0.0.1:$port; see $root/server.log"
}

stop() {
  local pid
  pid=$(running_pid) || { rm -f "$root/server.pid"; return 0; }
  # runuser forwards the signal to the server; allow it ten seconds before forcing it.
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    pkill -KILL -P "$pid" 2>/dev/null || true
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$root/server.pid"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  env) running_pid >/dev/null || die "not running"; print_env ;;
  *) echo "usage: $0 start|stop|env" >&2; exit 2 ;;
esac
