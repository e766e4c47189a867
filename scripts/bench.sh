#!/usr/bin/env bash
# The benchmarks: builds the release build with the benchmarks, makes a demo database with a million orders
# (kept between runs), and measures the real server program against its yardsticks. Prints the table and
# (re)writes bench/RESULTS.md with the date and the machine.
#
#   scripts/bench.sh [--orders N] [datasnap_bench options ...]     e.g. --figures calls,rows --reps 5
#
# Everything runs in a network namespace of its own (root; `unshare --net`), with only a loopback device:
# the server listens on its usual port 211 there without meeting another program on that port, and its
# private Firebird server (own root and port, as scripts/firebird-test-server.sh makes it) serves the
# database in the remote form, so that each attachment's own memory lives in the Firebird process, not in
# ours. The settings store is a temporary one (XDG_CONFIG_HOME); everything started is stopped at the end.
#
# Environment: BREVANT_BENCH_BUILD_DIR (default build/linux-release), BREVANT_BENCH_FB_ROOT
# (/tmp/brevant-bench-firebird), BREVANT_BENCH_FB_PORT (3071), BREVANT_BENCH_RESULTS (bench/RESULTS.md).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BREVANT_BENCH_BUILD_DIR:-$repo/build/linux-release}"
fb_root="${BREVANT_BENCH_FB_ROOT:-/tmp/brevant-bench-firebird}"
fb_port="${BREVANT_BENCH_FB_PORT:-3071}"
results="${BREVANT_BENCH_RESULTS:-$repo/bench/RESULTS.md}"

die() { echo "bench: $*" >&2; exit 1; }

orders=1000000
inside=0
args=()
while (($# > 0)); do
  case "$1" in
    --inside) inside=1; shift ;;
    --orders) orders="$2"; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
database_cache="$build_dir/bench-data/demo-$orders.fdb"

if ((inside == 0)); then
  [ "$(id -u)" -eq 0 ] || die "must run as root (network namespace, Firebird server as user firebird)"
  "$repo/scripts/install-deps.sh"
  command -v unshare >/dev/null && command -v ip >/dev/null || die "unshare and ip are needed (util-linux, iproute2)"
  cmake -S "$repo" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREVANT_BUILD_BENCHMARKS=ON >/dev/null
  cmake --build "$build_dir" --target brevant-datasnap brevant-config datasnap_bench
  if [ ! -f "$database_cache" ]; then
    mkdir -p "$(dirname "$database_cache")"
    echo "bench: creating the demo database with $orders orders (once; kept in $database_cache)"
    "$repo/db/create-demo-db.sh" "$database_cache.part" --orders "$orders" --force
    mv "$database_cache.part" "$database_cache"
  fi
  exec unshare --net -- bash "${BASH_SOURCE[0]}" --inside --orders "$orders" "${args[@]}"
fi

# Inside the namespace from here on.
ip link set lo up
# A thousand sessions are thousands of descriptors here, in the server and in Firebird: as many as allowed.
ulimit -n "$(ulimit -Hn)"
work="$(mktemp -d /tmp/brevant-bench.XXXXXX)"
fb() { BREVANT_TEST_FB_ROOT="$fb_root" BREVANT_TEST_FB_PORT="$fb_port" "$repo/scripts/firebird-test-server.sh" "$@"; }
cleanup() {
  fb stop || true
  mkdir -p "$build_dir/bench-logs"
  cp "$work"/*.log "$build_dir/bench-logs/" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fb start >/dev/null
database="$fb_root/data/bench.fdb"
cp "$database_cache" "$database"
chown firebird:firebird "$database"
fb_pid="$(cat "/proc/$(cat "$fb_root/server.pid")/task/$(cat "$fb_root/server.pid")/children" | awk '{print $1}')"

export XDG_CONFIG_HOME="$work/config"
config="$build_dir/src/tools/brevant-config"
server_password="$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')"
"$config" set-database-location --remote "localhost/$fb_port" "$database" >/dev/null
printf '%s\n' "$server_password" | "$config" set-server-account bench >/dev/null
printf '%s\n' masterkey | "$config" set-database-account SYSDBA >/dev/null

BENCH_SERVER_PASSWORD="$server_password" BENCH_DB_PASSWORD=masterkey \
  "$build_dir/bench/datasnap_bench" --server "$build_dir/src/hosts/brevant-datasnap" --user bench \
  --database "localhost/$fb_port:$database" --db-user SYSDBA --firebird-pid "${fb_pid:-0}" \
  --work-dir "$work" --out "$work/table.md" "${args[@]}"

cpu="$(lscpu | sed -n 's/^Model name: *//p' | head -1)"
compiler="$(grep -m1 '^CMAKE_CXX_COMPILER:' "$build_dir/CMakeCache.txt" | cut -d= -f2)"
{
  echo "# Benchmark results"
  echo
  echo "Written by \`scripts/bench.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC')."
  echo
  echo "Machine: ${cpu:-unknown CPU}, $(nproc) cores, $(free -g | awk '/^Mem:/{print $2}') GiB RAM, Linux $(uname -r)," \
    "$("$compiler" --version | head -1), Firebird $(readlink -f /usr/lib/x86_64-linux-gnu/libfbclient.so.2 | sed 's/.*\.so\.//')," \
    "demo database with $orders orders. Ratios: ours against the limit, so that 1.00 is parity (for memory, ours over the limit)."
  echo
  cat "$work/table.md"
  if [ -f "$repo/bench/RESULTS-notes.md" ]; then echo; cat "$repo/bench/RESULTS-notes.md"; fi
} > "$results"
echo "bench: results written to $results"
