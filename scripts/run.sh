#!/usr/bin/env bash
# Sets up, builds and starts the program. With the simulated programmer built, it
# starts the program attached to two simulated programmers on pseudo-terminals.
#   scripts/run.sh        English edition
#   scripts/run.sh cn     Chinese edition
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
program=build/gui/TolvanQV_ZEZA
[ "${1:-}" = "cn" ] && program=build/gui/TolvanQV_ZEZA_CN
if [ -x build/sim/tolvanqv-sim ]; then
  exec build/sim/tolvanqv-sim --programmers 2 -- "$program"
fi
exec "$program"
