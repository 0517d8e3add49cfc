#!/usr/bin/env bash
# Sets up, builds and runs every test: the full build (core, windows, simulator,
# fuzz-corpus replays) with warnings as errors and a check of its install, then the core
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/check_layers.sh
scripts/setup.sh
jobs=${JOBS:-$(nproc)}

scripts/build.sh build-test -DTQV_WERROR=ON
(cd build-test && ctest --output-on-failure --parallel "$jobs")
scripts/check_install.sh build-test

scripts/build.sh build-asan -DTQV_WERROR=ON -DTQV_SANITIZE=ON -DTQV_BUILD_GUI=OFF -DTQV_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure --parallel "$jobs")
