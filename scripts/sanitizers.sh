#!/usr/bin/env bash
# The tests under the sanitizers, both builds with gcc:
#   linux-asan   every Linux test with AddressSanitizer + UndefinedBehaviorSanitizer (and LeakSanitizer)
#   linux-tsan   the tests labelled "concurrency" with ThreadSanitizer
#
# Usage: scripts/sanitizers.sh [asan] [tsan]     (default: both, in that order)
#
# Like the test step of scripts/test-all.sh, it expects the Firebird test server's settings in the
# environment (BREVANT_TEST_FB_HOST and the rest, from scripts/firebird-test-server.sh start), and installs
# nothing. Builds in build/linux-asan and build/linux-tsan. The suppressions for libraries that are not ours
# (the Firebird engine and what it loads) are in cmake/sanitizers/. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(asan tsan)
for step in "${steps[@]}"; do
  case "$step" in
    asan|tsan) ;;
    *) echo "usage: scripts/sanitizers.sh [asan] [tsan]" >&2; exit 2 ;;
  esac
done
if [ -z "${BREVANT_TEST_FB_HOST:-}" ]; then
  echo "sanitizers.sh: BREVANT_TEST_FB_HOST is not set; the tests against the Firebird server will be skipped" >&2
fi

summary=()
for step in "${steps[@]}"; do
  preset="linux-$step"
  start=$SECONDS
  printf '\n=== %s: configure and build\n' "$preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  built=$SECONDS
  printf '\n=== %s: tests\n' "$preset"
  ctest --preset "$preset" -j "$(nproc)"
  summary+=("$preset: built in $((built - start)) s, tested in $((SECONDS - built)) s")
done
printf '\n'
printf '%s\n' "${summary[@]}"
