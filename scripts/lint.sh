#!/bin/sh
# Static analysis of the plain-C++ folders: clang-tidy (checks in .clang-tidy) and
# cppcheck. Exits non-zero when either reports anything. Not part of scripts/test.sh.
set -eu
cd "$(dirname "$0")/.."
FOLDERS="core chips data link app sim"
BUILD=build-tidy
JOBS=${JOBS:-6}
CLANG_TIDY=${CLANG_TIDY:-clang-tidy}

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DTQV_BUILD_GUI=OFF >/dev/null

# Files under rework elsewhere, left out until that work lands (empty: none).
SKIP=${SKIP-}
SOURCES=$(for f in $FOLDERS; do ls "$f"/*.cpp; done | grep -vxF "${SKIP:-/}")

status=0
echo "clang-tidy: $(echo "$SOURCES" | wc -w) files"
echo "$SOURCES" | xargs -P "$JOBS" -n 1 "$CLANG_TIDY" -p "$BUILD" --quiet 2>/dev/null \
    | grep -E '(warning|error):' | sort -u >"$BUILD/clang-tidy.txt" || true
if [ -s "$BUILD/clang-tidy.txt" ]; then
    cat "$BUILD/clang-tidy.txt"
    status=1
else
    echo "clang-tidy: clean"
fi

echo "cppcheck"
# useStlAlgorithm is a taste, not a fault: a short loop over a table reads plainer here.
# shellcheck disable=SC2086
if ! cppcheck --quiet --std=c++20 --language=c++ --enable=warning,style,performance,portability \
        --inline-suppr --error-exitcode=1 -j "$JOBS" -I . \
        --suppress=missingIncludeSystem --suppress=unmatchedSuppression --suppress=useStlAlgorithm \
        ${SKIP:+--suppress="*:$SKIP"} \
        $FOLDERS; then
    status=1
else
    echo "cppcheck: clean"
fi
exit $status
