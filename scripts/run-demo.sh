#!/usr/bin/env bash
# Builds the Linux program, creates the demo database (once), points the database location at it, sets up a
# server account for clients (user "demo", a new random password, printed), and starts the server in the
# foreground on port 211. Installs what it needs first (Debian 12, as root).
#   scripts/run-demo.sh [--orders N]     N orders in a new demo database (default 500)
# Ctrl+C asks whether to end the server; SIGTERM ends it at once.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$(pwd)"

orders=500
if [ "${1:-}" = "--orders" ]; then orders="${2:?--orders needs a number}"; fi

scripts/install-deps.sh
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release

demo_db="$repo/build/demo/demo.fdb"
if [ ! -f "$demo_db" ]; then
  mkdir -p "$(dirname "$demo_db")"
  db/create-demo-db.sh "$demo_db" --orders "$orders"
fi

config="$repo/build/linux-release/src/tools/brevant-config"
"$config" set-database-location --local "$demo_db"
password="$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')"
printf '%s\n' "$password" | "$config" set-server-account demo >/dev/null
"$config" show
cat <<INFO

Clients connect to port 211 of this machine (DataSnap TCP/IP) with
  DSAuthenticationUser=demo
  DSAuthenticationPassword=$password
For example: build/linux-release/tests/datasnap/datasnap_test_client 127.0.0.1 211 demo $password echo hello

INFO
exec "$repo/build/linux-release/src/hosts/brevant-datasnap"
