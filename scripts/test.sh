#!/usr/bin/env bash
# Sets up, builds and runs every test: the full build (core, windows, simulator,
# fuzz-corpus replays) with warnings as errors and a check of its install, then the core
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and beside them the
# static analysis of the plain-C++ sources (scripts/lint.sh), whose finding fails the run.
#
# It goes on past a failure, so one run shows everything that is wrong, and ends with
# the verdict of the whole run in one line, "N passed, N failed" (", N skipped" when
# tests skipped themselves; each skip's reason is listed above it). A check or build
# that fails counts as one failure. The status is 0 only when nothing failed.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
results=$(mktemp -d)
# The records' shared database: a PostgreSQL server of the tests' own, stopped after.
pg_dir=$(mktemp -d /tmp/tqv_pg.XXXXXX)
chmod 755 "$pg_dir"
lint_pid=""
trap '[ -z "$lint_pid" ] || kill "$lint_pid" 2>/dev/null
  scripts/pg_test_server.sh stop "$pg_dir/pg" >/dev/null 2>&1 || true; rm -rf "$results" "$pg_dir"' EXIT
failed_steps=()
suites=()

# step NAME COMMAND...: runs a check or a build; a failure is remembered.
step() {
  local name=$1
  shift
  echo "== $name"
  "$@" && return 0
  echo "== $name FAILED" >&2
  failed_steps+=("$name")
  return 1
}

# suite DIR [VAR=VALUE...]: runs the tests of a build tree; their results are read back
# from ctest's JUnit file, so a failing test is counted, not the ctest run.
suite() {
  local dir=$1
  shift
  echo "== tests of $dir"
  (cd "$dir" && env "$@" ctest --output-on-failure --parallel "$jobs" --output-junit "$results/$dir.xml")
  suites+=("$dir=$results/$dir.xml")
}

step "layer check" scripts/check_layers.sh
if ! step "setup" scripts/setup.sh; then
  # Nothing can be built, and the summing-up may be missing too.
  echo "FAILED  setup"
  echo "0 passed, 1 failed"
  exit 1
fi

# The static analysis needs nothing built: it runs beside the builds and the tests at the
# lowest priority, on the processor time they leave (the tests wait on the line a lot),
# so it adds little to the run and leaves the processor to the tests first. Its verdict
# is taken last.
nice -n 19 env JOBS="$jobs" scripts/lint.sh >"$results/lint.log" 2>&1 &
lint_pid=$!

if step "build of build-test" scripts/build.sh build-test -DTQV_WERROR=ON; then
  if TQV_TEST_PG_URL=$(scripts/pg_test_server.sh start "$pg_dir/pg"); then
    export TQV_TEST_PG_URL TQV_TEST_PG_DIR="$pg_dir/pg"
  else
    echo "test: the PostgreSQL server did not start; the shared-database tests skip" >&2
  fi
  suite build-test
  step "install check of build-test" scripts/check_install.sh build-test
fi

if step "build of build-asan" scripts/build.sh build-asan -DTQV_WERROR=ON -DTQV_SANITIZE=ON \
  -DTQV_BUILD_GUI=OFF -DTQV_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug; then
  suite build-asan ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
fi

echo "== lint"
lint_status=0
wait "$lint_pid" || lint_status=$?
lint_pid=""
cat "$results/lint.log"
if [ "$lint_status" -ne 0 ]; then
  echo "== lint FAILED" >&2
  failed_steps+=("lint")
fi

echo "== verdict"
args=()
for s in "${failed_steps[@]}"; do args+=(--failed-step "$s"); done
# Not exec: the trap still has the database server to stop.
python3 scripts/test_verdict.py "${args[@]}" "${suites[@]}"
exit $?
