#!/usr/bin/env bash
# Sets up, builds and starts the program. It builds only what it starts: the edition,
# the simulated programmer and the libraries they link, never the tests, benchmarks or
# fuzz replays, so a first start on a fresh tree is quick (build/ stays a full tree:
# scripts/build.sh or `cmake --build build` builds the rest). It then starts the program
# attached to two simulated programmers on pseudo-terminals, in a work directory
# (build/run/) that holds a firmware image, so the program finds one at start-up; its
# Log directory is made there too.
#   scripts/run.sh        English edition
#   scripts/run.sh cn     Chinese edition
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
edition=TolvanQV_ZEZA
[ "${1:-}" = "cn" ] && edition=TolvanQV_ZEZA_CN
[ -f build/CMakeCache.txt ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "${JOBS:-$(nproc)}" --target "$edition" tolvanqv-sim
root=$PWD
program=$root/build/gui/$edition
sim=$root/build/sim/tolvanqv-sim
mkdir -p build/run
cd build/run
# The simulated programmers' own version: they connect as usual, and "Do Firmware
# Upgrade" upgrades both on demand.
"$sim" make-firmware --version V3.10 TLxQVZeza.TFR
exec "$sim" --programmers 2 -- "$program"
