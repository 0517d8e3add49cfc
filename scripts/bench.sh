#!/usr/bin/env bash
# Builds a Release tree (build-rel/) and runs every benchmark, each printing its
# figures as ratios against a reference measured in the same run.
# Not part of scripts/test.sh: timings need a quiet machine. RUNS=n repeats each one.
#   scripts/bench.sh              all benchmarks once
#   scripts/bench.sh codec link   only bench_codec and bench_link
#   scripts/bench.sh records      the cost of a record per chip, and the records window on a
#                                 million records (it generates them first: about a minute)
#   scripts/bench.sh serve        tolvanqv-cli serve at rest, without a browser and with one
#                                 page open (40 s), against the 0.5 % of a core it may take
#   scripts/bench.sh operations   the operations against tolvanqv-sim --paced (about 14 minutes:
#                                 they run at the line rate)
#   scripts/bench.sh pump         the memory of a streamed Auto through tolvanqv-cli, 16 and
#                                 32 MiB (about 5 minutes); PUMP_MIB=128 for the largest chip
#                                 (about 13 minutes)
# A benchmark tells each goal it checks in a line "GOAL <name> <figure> <goal> PASS|MISS"
# (bench/bench_util.h: Goal); this script collects those lines of every benchmark, lists
# them at the end, and exits non-zero when a goal missed or a benchmark failed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
dir=build-rel
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTQV_BUILD_GUI=ON >/dev/null
cmake --build "$dir" --parallel "${JOBS:-$(nproc)}"
if [ $# -gt 0 ]; then
  programs=()
  for name in "$@"; do programs+=("$dir/bench/bench_$name"); done
else
  programs=("$dir"/bench/bench_*)
fi
goals=$(mktemp)
output=$(mktemp)
trap 'rm -f "$goals" "$output"' EXIT
failed=()
for program in "${programs[@]}"; do
  [ -x "$program" ] && [ -f "$program" ] || { echo "no benchmark $program" >&2; exit 1; }
  for run in $(seq "${RUNS:-1}"); do
    name=$(basename "$program")
    echo "== $name (run $run)"
    set +e
    "$program" | tee "$output"
    status=${PIPESTATUS[0]}
    set -e
    grep '^GOAL ' "$output" | sed "s/^GOAL /$name /" >>"$goals" || true
    [ "$status" -eq 0 ] || failed+=("$name (run $run): exit status $status")
  done
done
echo "== goals"
column -t "$goals" 2>/dev/null || cat "$goals"
for f in "${failed[@]}"; do echo "FAILED $f"; done
misses=$(grep -c ' MISS$' "$goals" || true)
[ "$misses" -eq 0 ] && [ ${#failed[@]} -eq 0 ] || { echo "bench: $misses goal(s) missed, ${#failed[@]} benchmark(s) failed"; exit 1; }
echo "bench: every goal met"
