#!/usr/bin/env bash
# Fuzzes every parser of what clients send with libFuzzer, each target for a bounded time.
#
# Usage: scripts/fuzz.sh [--seconds N] [--jobs J] [target...]
#   --seconds N   time per target (default 60)
#   --jobs J      targets fuzzed at once, one core each (default 1)
#   target...     some of the targets (default: all); the names are those of fuzz/regressions/<target>
#
# Builds the clang preset "fuzz" (in build/fuzz, or $BREVANT_FUZZ_BUILD_DIR), writes the starting corpora
# into build/fuzz/corpus/<target> (from ../shared/fixtures and our own writers; inputs found by earlier runs
# stay there), runs the kept regression inputs, then fuzzes. Installs nothing: it needs the Debian packages
# clang and libclang-rt-14-dev (and llvm, for symbols in the sanitizers' reports).
#
# Exits non-zero when a target crashed, hung, ran out of memory or broke one of its checks. The input that
# did it is saved as build/fuzz/crashes/<target>/crash-<hash> (or leak-, timeout-, oom-); reproduce it with
#   build/fuzz/fuzz/fuzz_<target> build/fuzz/crashes/<target>/crash-<hash>
# and, once fixed, keep it as fuzz/regressions/<target>/<what-it-was> so that the ordinary tests run it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
jobs=1
requested=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) requested+=("$1"); shift ;;
  esac
done

all_targets=(message_reader request_parser row_codec variant_stream client_params binary_packet xml_packet
             delta_reader sql_params reg_file dispatcher)
if [ ${#requested[@]} -eq 0 ]; then
  targets=("${all_targets[@]}")
else
  for t in "${requested[@]}"; do
    [[ " ${all_targets[*]} " == *" $t "* ]] || { echo "fuzz.sh: no target '$t' (${all_targets[*]})" >&2; exit 2; }
  done
  targets=("${requested[@]}")
fi

build="${BREVANT_FUZZ_BUILD_DIR:-build/fuzz}"
for tool in clang++ cmake ninja; do
  command -v "$tool" >/dev/null || { echo "fuzz.sh: $tool is missing (Debian packages clang, libclang-rt-14-dev)" >&2; exit 2; }
done

echo "=== Building the fuzz targets in $build"
cmake --preset fuzz -B "$build" >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
rm -f "$build.configure.log"
cmake --build "$build" --target fuzz_all

echo "=== Seeding the corpora"
"$build/fuzz/brevant_fuzz_seed" "$build/corpus"

# Longest input each target is given: data packets are larger than messages, rows and names.
max_len() {
  case "$1" in
    binary_packet|xml_packet|delta_reader) echo 65536 ;;
    message_reader|request_parser|dispatcher) echo 8192 ;;
    *) echo 4096 ;;
  esac
}
dictionary() {
  case "$1" in
    message_reader|request_parser|dispatcher) echo "-dict=fuzz/dictionaries/datasnap.dict" ;;
    xml_packet|delta_reader) echo "-dict=fuzz/dictionaries/xml_packet.dict" ;;
  esac
}

mkdir -p "$build/logs"

# Runs one target: its kept regression inputs first, then the fuzzing itself. The log is $build/logs/<t>.log.
fuzz_one() {
  local t="$1"
  local program="$build/fuzz/fuzz_$t" log="$build/logs/$t.log"
  local crashes="$build/crashes/$t"
  mkdir -p "$crashes" "$build/corpus/$t"
  : >"$log"
  local kept=()
  if [ -d "fuzz/regressions/$t" ]; then
    while IFS= read -r -d '' f; do kept+=("$f"); done < <(find "fuzz/regressions/$t" -type f -print0 | sort -z)
  fi
  if [ ${#kept[@]} -gt 0 ]; then
    "$program" -artifact_prefix="$crashes/" "${kept[@]}" >>"$log" 2>&1 || return 1
  fi
  # shellcheck disable=SC2046
  "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$(max_len "$t")" \
    -print_final_stats=1 -artifact_prefix="$crashes/" $(dictionary "$t") "$build/corpus/$t" >>"$log" 2>&1
}

echo "=== Fuzzing ${#targets[@]} target(s), ${seconds}s each, $jobs at once"
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  rm -f "$build/logs/$t.result"
  (if fuzz_one "$t"; then echo ok; else echo FAILED; fi >"$build/logs/$t.result") &
done
wait

failed=0
printf '\n%-16s %-7s %12s %10s %s\n' target result runs corpus "new inputs / crash"
for t in "${targets[@]}"; do
  log="$build/logs/$t.log"
  runs="$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | awk '{print $2}' | tail -1 || true)"
  corpus_files="$(find "$build/corpus/$t" -type f | wc -l)"
  crash="$(grep -oE 'Test unit written to [^ ]+' "$log" | tail -1 | sed 's/Test unit written to //' || true)"
  result="$(cat "$build/logs/$t.result" 2>/dev/null || echo FAILED)"
  printf '%-16s %-7s %12s %10s %s\n' "$t" "$result" "${runs:--}" "$corpus_files" "$crash"
  [ "$result" = ok ] || failed=1
done
if [ "$failed" = 1 ]; then
  for t in "${targets[@]}"; do
    [ "$(cat "$build/logs/$t.result" 2>/dev/null)" = ok ] && continue
    printf '\n=== %s: end of %s\n' "$t" "$build/logs/$t.log"
    grep -vE '^#[0-9]+|^INFO:|^MS:|^\s*$' "$build/logs/$t.log" | tail -40
  done
  echo
  echo "Reproduce with build/fuzz/fuzz/fuzz_<target> <saved input>; once fixed, keep the input in fuzz/regressions/<target>/."
  exit 1
fi
echo "No target failed."
