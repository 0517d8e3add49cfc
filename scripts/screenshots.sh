#!/usr/bin/env bash
# Makes the README's screenshots of the main window, one per edition, on a virtual X
# server: starts the program in an empty directory attached to two simulated
# programmers (so it reports the missing firmware image and then finds both), confirms
# that message box, waits for the search and photographs the screen.
#   scripts/screenshots.sh [build dir]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

shoot() {
  local program=$1 out=$2
  (cd "$work" && xvfb-run -a -s "-screen 0 1000x740x24" bash -c '
    "$0" --programmers 2 -- "$1" >/dev/null 2>&1 & sim=$!
    sleep 3
    xdotool key --clearmodifiers Return
    sleep 3
    geo=$(xwininfo -name "TolvanQV-Zeza Flash Programmer" | awk "
      /Absolute upper-left X/ {x=\$NF} /Absolute upper-left Y/ {y=\$NF}
      /Width:/ {w=\$NF} /Height:/ {h=\$NF} END {print w \"x\" h \"+\" x \"+\" y}")
    import -window root -crop "$geo" +repage "$2"
    xdotool key --clearmodifiers ctrl+x   # File > Exit: the simulator ends with the program
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 $sim 2>/dev/null || break; sleep 0.5; done
    kill $sim 2>/dev/null || true
    wait $sim 2>/dev/null || true
  ' "$root/$build/sim/tolvanqv-sim" "$program" "$out")
}
mkdir -p docs
shoot "$root/$build/gui/TolvanQV_ZEZA" "$root/docs/main_window_en.png"
shoot "$root/$build/gui/TolvanQV_ZEZA_CN" "$root/docs/main_window_cn.png"
echo "docs/main_window_en.png docs/main_window_cn.png"
