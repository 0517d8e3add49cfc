#!/usr/bin/env bash
# Configures and builds into build/ (or $1) with all cores (JOBS=n to use fewer).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$dir" --parallel "${JOBS:-$(nproc)}"
