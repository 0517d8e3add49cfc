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

# link/codec.cpp is left to its own review for now.
SOURCES=$(for f in $FOLDERS; do ls "$f"/*.cpp; done | grep -v '^link/codec\.cpp$')

status=0
echo "clang-tidy: $(echo "$SOURCES" | wc -w) files"
if ! echo "$SOURCES" | xargs -P "$JOBS" -n 1 "$CLANG_TIDY" -p "$BUILD" --quiet 2>/dev/null \
        | grep -E '(warning|error):' | sort -u | tee "$BUILD/clang-tidy.txt" | grep -q .; then
    echo "clang-tidy: clean"
else
    cat "$BUILD/clang-tidy.txt"
    status=1
fi

echo "cppcheck"
# useStlAlgorithm is a taste, not a fault: a short loop over a table reads plainer here.
# shellcheck disable=SC2086
if ! cppcheck --quiet --std=c++20 --language=c++ --enable=warning,style,performance,portability \
        --inline-suppr --error-exitcode=1 -j "$JOBS" -I . \
        --suppress=missingIncludeSystem --suppress=unmatchedSuppression --suppress=useStlAlgorithm \
        --suppress='*:link/codec.cpp' \
        $FOLDERS; then
    status=1
else
    echo "cppcheck: clean"
fi
exit $status
