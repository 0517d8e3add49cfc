#!/usr/bin/env bash
# Fuzzes every target for SECONDS each (default 60), CORES of them at a time (default 4,
# one process each), and keeps what the corpora gained: new inputs that reach code the
# committed ones do not are merged into fuzz/corpus/<target>/ (libFuzzer's -merge=1, so
# only the inputs that add coverage are kept). Each target runs with its own largest
# input (MAX_LEN in fuzz/CMakeLists.txt), sized to what it parses. Builds the instrumented
# tree (clang, libFuzzer, ASan, UBSan) in build-fuzz/ (or $FUZZ_BUILD). Crashes and their
# inputs are left in <build>/fuzz-work/<target>/; the script then ends with an error. Per
# target it prints executions, speed, coverage and corpus size from libFuzzer's final
# statistics.
#
#   scripts/fuzz.sh [SECONDS [CORES [TARGET...]]]     JOBS=n for the build
# A nightly run: scripts/fuzz.sh 600 4. With MINIMISE=1 the committed corpus is rebuilt
# instead of added to: its named seeds, and of the inputs found (old and new) the
# smallest set that adds their coverage to the seeds' (libFuzzer's -merge=1).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cores=${2:-4}
shift 2 || shift $#
dir=${FUZZ_BUILD:-build-fuzz}

CC=clang CXX=clang++ JOBS=${JOBS:-4} scripts/build.sh "$dir" -DTQV_FUZZ=ON -DTQV_BUILD_GUI=OFF -DTQV_BUILD_CLI=ON \
  -DTQV_BENCH=OFF -DTQV_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

declare -A max_len
targets=()
while read -r t len; do
  [ -n "$t" ] || continue
  if [ $# -gt 0 ] && [[ " $* " != *" $t "* ]]; then continue; fi
  targets+=("$t")
  max_len[$t]=$len
done <"$dir/fuzz_targets.txt"
work="$dir/fuzz-work"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

fuzz_one() {
  local t=$1
  rm -rf "${work:?}/$t"
  mkdir -p "$work/$t/new" "fuzz/corpus/$t"
  "$dir/fuzz/$t" -max_total_time="$seconds" -max_len="${max_len[$t]}" -rss_limit_mb=4096 -timeout=30 \
    -print_final_stats=1 -artifact_prefix="$work/$t/" "$work/$t/new" "fuzz/corpus/$t" >"$work/$t/log" 2>&1
}

# At most `cores` targets at once; a crash is recorded and the others go on.
failed=()
declare -A pid_of
running=0
for t in "${targets[@]}"; do
  while [ "$running" -ge "$cores" ]; do
    wait -n || true
    running=$(jobs -rp | wc -l)
  done
  fuzz_one "$t" &
  pid_of[$t]=$!
  running=$(jobs -rp | wc -l)
done
for t in "${targets[@]}"; do
  wait "${pid_of[$t]}" || failed+=("$t")
done

printf '%-18s %8s %12s %8s %8s %8s\n' target max_len executions exec/s cov corpus
for t in "${targets[@]}"; do
  log="$work/$t/log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  if [ "${MINIMISE:-0}" = 1 ]; then
    # The named seeds stay as written; of the inputs the fuzzer found (named by their
    # SHA-1), old and new, only the smallest set that adds their coverage to the seeds'.
    rm -rf "${work:?}/$t/min" "$work/$t/found"
    mkdir -p "$work/$t/min" "$work/$t/found"
    for f in "fuzz/corpus/$t"/*; do
      [ -f "$f" ] || continue
      if [[ $(basename "$f") =~ ^[0-9a-f]{40}$ ]]; then cp "$f" "$work/$t/found/"; else cp "$f" "$work/$t/min/"; fi
    done
    if "$dir/fuzz/$t" -merge=1 -max_len="${max_len[$t]}" -rss_limit_mb=4096 -timeout=30 \
      "$work/$t/min" "$work/$t/found" "$work/$t/new" >"$work/$t/merge.log" 2>&1 &&
      [ -n "$(ls -A "$work/$t/min")" ]; then
      rm -rf "fuzz/corpus/$t"
      cp -r "$work/$t/min" "fuzz/corpus/$t"
    fi
  else
    # Keep only what adds coverage to the committed corpus.
    "$dir/fuzz/$t" -merge=1 -max_len="${max_len[$t]}" -rss_limit_mb=4096 -timeout=30 \
      "fuzz/corpus/$t" "$work/$t/new" >"$work/$t/merge.log" 2>&1 || true
  fi
  size=$(find "fuzz/corpus/$t" -type f | wc -l)
  printf '%-18s %8s %12s %8s %8s %8s\n' "$t" "${max_len[$t]}" "${runs:-?}" "${rate:-?}" "${cov:-?}" "$size"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "crashed: ${failed[*]} (see $work/<target>/log and the crash-* inputs beside it)" >&2
  exit 1
fi
