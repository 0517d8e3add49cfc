#!/usr/bin/env bash
# Static analysis of every plain-C++ source: clang-tidy (checks in .clang-tidy) and
# cppcheck. scripts/test.sh runs it as one of its steps. Exits non-zero when either
# reports anything, or when either cannot run at all: a lint that did not look is not
# clean.
#
# The folders are those without Qt (the product's, the fuzz targets and the benchmarks);
# within them a file that includes a Qt header, or a header of a Qt folder (benchmarks
# that drive the windows and the records, fuzz targets of the command line and the
# records), is a Qt file and is left out, so the list follows the tree by itself.
# The Qt folders (gui, platform, records, cli, viewer) and the tests are not linted here.
set -euo pipefail
cd "$(dirname "$0")/.."
FOLDERS="core chips data link app sim fuzz bench"
BUILD=${LINT_BUILD:-build-tidy}
JOBS=${JOBS:-6}
CLANG_TIDY=${CLANG_TIDY:-clang-tidy}
CPPCHECK=${CPPCHECK:-cppcheck}

for tool in "$CLANG_TIDY" "$CPPCHECK"; do
    if ! command -v "$tool" >/dev/null; then
        echo "lint: $tool is not installed (scripts/setup.sh installs it)" >&2
        exit 1
    fi
done

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DTQV_BUILD_GUI=OFF >/dev/null

# Files under rework elsewhere, left out until that work lands (empty: none).
SKIP=${SKIP-}
SOURCES=$(for f in $FOLDERS; do ls "$f"/*.cpp; done | xargs grep -L -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*(<Q|"(records|cli|gui|platform|viewer|web)/)' |
    grep -vxF "${SKIP:-/}")

status=0
echo "clang-tidy: $(echo "$SOURCES" | wc -w) files"
tidy_status=0
echo "$SOURCES" | xargs -P "$JOBS" -n 1 "$CLANG_TIDY" -p "$BUILD" --quiet \
    >"$BUILD/clang-tidy.out" 2>"$BUILD/clang-tidy.err" || tidy_status=$?
grep -E '(warning|error):' "$BUILD/clang-tidy.out" | sort -u >"$BUILD/clang-tidy.txt" || true
if [ -s "$BUILD/clang-tidy.txt" ]; then
    cat "$BUILD/clang-tidy.txt"
    status=1
elif [ "$tidy_status" -ne 0 ]; then
    # Failed without a finding: it could not read a file or the compile commands.
    cat "$BUILD/clang-tidy.out" "$BUILD/clang-tidy.err"
    echo "clang-tidy: failed (status $tidy_status)"
    status=1
else
    echo "clang-tidy: clean"
fi

echo "cppcheck: $(echo "$SOURCES" | wc -w) files"
# useStlAlgorithm is a taste, not a fault: a short loop over a table reads plainer here.
# shellcheck disable=SC2086 # SOURCES is a list of file names without spaces
if ! "$CPPCHECK" --quiet --std=c++20 --language=c++ --enable=warning,style,performance,portability \
    --inline-suppr --error-exitcode=1 -j "$JOBS" -I . \
    --suppress=missingIncludeSystem --suppress=unmatchedSuppression --suppress=useStlAlgorithm \
    ${SKIP:+--suppress="*:$SKIP"} \
    $SOURCES; then
    status=1
else
    echo "cppcheck: clean"
fi
exit $status
