#!/usr/bin/env bash
# Fuzzes every target in parallel for SECONDS (default 60) and keeps what the corpora
# gained: new inputs that reach code the committed ones do not are merged into
# fuzz/corpus/<target>/ (libFuzzer's -merge=1, so only the inputs that add coverage are
# kept). Builds the instrumented tree (clang, libFuzzer, ASan, UBSan) in build-fuzz/ (or
# $FUZZ_BUILD). Crashes and their inputs are left in <build>/fuzz-work/<target>/; the
# script then ends with an error. Per target it prints executions, coverage and corpus
# size from libFuzzer's final statistics.
#
#   scripts/fuzz.sh [SECONDS]        FUZZ_MAX_LEN=bytes (default 4096: the corpora stay small), JOBS=n for the build
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=${FUZZ_BUILD:-build-fuzz}
max_len=${FUZZ_MAX_LEN:-4096}

CC=clang CXX=clang++ JOBS=${JOBS:-4} scripts/build.sh "$dir" -DTQV_FUZZ=ON -DTQV_BUILD_GUI=OFF \
  -DTQV_BENCH=OFF -DTQV_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

mapfile -t targets <"$dir/fuzz_targets.txt"
work="$dir/fuzz-work"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

pids=()
for t in "${targets[@]}"; do
  rm -rf "${work:?}/$t"
  mkdir -p "$work/$t/new" "fuzz/corpus/$t"
  "$dir/fuzz/$t" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=4096 -timeout=30 \
    -print_final_stats=1 -artifact_prefix="$work/$t/" "$work/$t/new" "fuzz/corpus/$t" \
    >"$work/$t/log" 2>&1 &
  pids+=($!)
done

failed=()
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || failed+=("${targets[$i]}")
done

printf '%-18s %12s %8s %8s %8s\n' target executions exec/s cov corpus
for t in "${targets[@]}"; do
  log="$work/$t/log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  # Keep only what adds coverage to the committed corpus.
  "$dir/fuzz/$t" -merge=1 -max_len="$max_len" "fuzz/corpus/$t" "$work/$t/new" >"$work/$t/merge.log" 2>&1 || true
  size=$(find "fuzz/corpus/$t" -type f | wc -l)
  printf '%-18s %12s %8s %8s %8s\n' "$t" "${runs:-?}" "${rate:-?}" "${cov:-?}" "$size"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "crashed: ${failed[*]} (see $work/<target>/log and the crash-* inputs beside it)" >&2
  exit 1
fi
