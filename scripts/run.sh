#!/usr/bin/env bash
# Sets up, builds and starts the program. With the simulated programmer built, it
# starts the program attached to two simulated programmers on pseudo-terminals, in a
# work directory (build/run/) that holds a firmware image, so the program finds one at
# start-up; its Log directory is made there too.
#   scripts/run.sh        English edition
#   scripts/run.sh cn     Chinese edition
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
root=$PWD
program=$root/build/gui/TolvanQV_ZEZA
[ "${1:-}" = "cn" ] && program=$root/build/gui/TolvanQV_ZEZA_CN
sim=$root/build/sim/tolvanqv-sim
if [ -x "$sim" ]; then
  mkdir -p build/run
  cd build/run
  # The simulated programmers' own version: they connect as usual, and "Do Firmware
  # Upgrade" upgrades both on demand.
  "$sim" make-firmware --version V3.10 TLxQVZeza.TFR
  exec "$sim" --programmers 2 -- "$program"
fi
exec "$program"
