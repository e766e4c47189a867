#!/usr/bin/env bash
# Builds the Linux program, creates the demo database (once) and points the database location at it.
# Installs what it needs first (Debian 12, as root).
#   scripts/run-demo.sh [--orders N]     N orders in a new demo database (default 500)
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
