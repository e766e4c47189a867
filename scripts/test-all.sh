#!/usr/bin/env bash
# Builds and runs every test: the Windows build under Wine; the Linux build, with AddressSanitizer and
# UndefinedBehaviorSanitizer, against a private Firebird server on loopback; the hostile-clients test once
# more against the plain program, whose memory it measures; the tests that run threads at once with
# ThreadSanitizer; then each fuzz target for 45 seconds. Installs what it needs first (Debian 12, as
# root). Exits non-zero on any failure and leaves no process running.
#   BREVANT_FUZZ_SECONDS   seconds per fuzz target (default 45; 0 skips the fuzzing)
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$(pwd)"
fuzz_seconds="${BREVANT_FUZZ_SECONDS:-45}"

started=$SECONDS
step() { printf '\n=== [%d:%02d] %s\n' $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60)) "$*"; }

step "Installing packages"
scripts/install-deps.sh --windows --checks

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

step "Windows build (mingw-w64)"
cmake --preset windows
cmake --build --preset windows

step "Linux build, plain: the client the Windows program's tests call, and the hostile-clients test"
cmake --preset linux-debug
cmake --build --preset linux-debug --target datasnap_test_client hostile_clients_tests

step "Windows tests under Wine"
# The desktop program's tests need a display: a private X server on :99.
Xvfb :99 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=:99 BREVANT_REQUIRE_DISPLAY=1
# shellcheck source=scripts/wine-session.sh
source scripts/wine-session.sh start
ctest --preset windows

step "Linux build and tests, with AddressSanitizer + UndefinedBehaviorSanitizer"
scripts/sanitizers.sh asan

step "Hostile clients against the plain program (its memory is measured without the sanitizer's allocator)"
ctest --preset linux-debug -R '^HostileClients\.'

step "Linux tests that run threads at once, with ThreadSanitizer"
scripts/sanitizers.sh tsan

if [ "$fuzz_seconds" != 0 ]; then
  step "Fuzzing every target for ${fuzz_seconds} s"
  scripts/fuzz.sh --seconds "$fuzz_seconds" --jobs 2
fi

step "Done"
echo "All tests of both builds passed ($repo)."
