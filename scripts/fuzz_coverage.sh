#!/usr/bin/env bash
# The line, function and branch coverage that the committed fuzz corpora reach: builds
# every corpus replay program with clang's source-based coverage in build-cov/ (or
# $COV_BUILD), replays each target over its corpus, merges the profiles and prints
# llvm-cov's table for the readers and parsers (or for the files given, relative to the
# source tree). Per-target profiles and the merged one are left in <build>/coverage/;
# `llvm-cov show` on them tells which lines stay dark.
#
#   scripts/fuzz_coverage.sh [SOURCE_FILE...]      JOBS=n for the build
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${COV_BUILD:-build-cov}
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  files=(data/data_files.cpp data/firmware_image.cpp data/project_file.cpp app/project.cpp link/receive.cpp
         link/responses.cpp link/discovery.cpp link/codec.cpp sim/sim_programmer.cpp)
fi

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQV_COVERAGE=ON \
  -DTQV_BUILD_GUI=OFF -DTQV_BUILD_CLI=ON -DTQV_BENCH=OFF -DTQV_BUILD_TESTS=OFF >/dev/null
replays=()
for corpus in fuzz/corpus/*/; do
  t=$(basename "$corpus")
  [ -f "fuzz/$t.cpp" ] && replays+=("${t}_replay")
done
cmake --build "$dir" --parallel "${JOBS:-$(nproc)}" --target "${replays[@]}" >/dev/null

out="$dir/coverage"
rm -rf "$out"
mkdir -p "$out"
others=()
for r in "${replays[@]}"; do
  t=${r%_replay}
  LLVM_PROFILE_FILE="$out/$t.profraw" "$dir/fuzz/$r" "fuzz/corpus/$t" >/dev/null
  [ "$r" = "${replays[0]}" ] || others+=(-object "$dir/fuzz/$r")
done
llvm-profdata merge -sparse "$out"/*.profraw -o "$out/all.profdata"
# A compiler cache with a base directory records sources as <build>/../<file>.
llvm-cov report "$dir/fuzz/${replays[0]}" "${others[@]}" -instr-profile="$out/all.profdata" \
  -path-equivalence="$(cd "$dir" && pwd)/..,$PWD" -show-region-summary=false -show-instantiation-summary=false \
  "${files[@]/#/$PWD/}"
