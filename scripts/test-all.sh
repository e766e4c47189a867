#!/usr/bin/env bash
# Builds both targets and runs every test: the Linux build against a private Firebird server on loopback,
# the Windows build under Wine. Installs what it needs first (Debian 12, as root). Exits non-zero on any
# failure and leaves no process running.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$(pwd)"

step() { printf '\n=== %s\n' "$*"; }

step "Installing packages"
scripts/install-deps.sh --windows

xvfb_pid=""
cleanup() {
  status=$?
  scripts/firebird-test-server.sh stop || true
  scripts/wine-session.sh stop || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  exit "$status"
}
trap cleanup EXIT

step "Starting a Firebird server on loopback for the tests"
fb_env="$(scripts/firebird-test-server.sh start)"
while IFS= read -r line; do export "${line?}"; done <<< "$fb_env"
export BREVANT_REQUIRE_FIREBIRD_SERVER=1

step "Linux build"
cmake --preset linux-debug
cmake --build --preset linux-debug

step "Windows build (mingw-w64)"
cmake --preset windows
cmake --build --preset windows

step "Windows tests under Wine"
# The desktop program's tests need a display: a private X server on :99.
Xvfb :99 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=:99 BREVANT_REQUIRE_DISPLAY=1
# shellcheck source=scripts/wine-session.sh
source scripts/wine-session.sh start
ctest --preset windows

step "Linux tests"
ctest --preset linux-debug
echo "All tests of both builds passed ($repo)."
