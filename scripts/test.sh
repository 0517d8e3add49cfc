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
# The records' shared database: a PostgreSQL server of the tests' own, stopped after.
pg_dir=$(mktemp -d /tmp/tqv_pg.XXXXXX)
chmod 755 "$pg_dir"
trap 'scripts/pg_test_server.sh stop "$pg_dir/pg" || true; rm -rf "$pg_dir"' EXIT
if TQV_TEST_PG_URL=$(scripts/pg_test_server.sh start "$pg_dir/pg"); then
  export TQV_TEST_PG_URL TQV_TEST_PG_DIR="$pg_dir/pg"
else
  echo "test: the PostgreSQL server did not start; the shared-database tests skip" >&2
fi
(cd build-test && ctest --output-on-failure --parallel "$jobs")
scripts/check_install.sh build-test

scripts/build.sh build-asan -DTQV_WERROR=ON -DTQV_SANITIZE=ON -DTQV_BUILD_GUI=OFF -DTQV_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure --parallel "$jobs")
