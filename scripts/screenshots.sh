#!/usr/bin/env bash
# Makes the README's screenshots of the main window, one per edition, on a virtual X
# server: starts the program in an empty directory (so it reports the missing firmware
# image), confirms that message box and photographs the screen.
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
    "$0" & pid=$!
    sleep 3
    xdotool key --clearmodifiers Return
    sleep 2
    import -window root -crop 900x700+50+20 "$1"
    kill $pid; wait $pid 2>/dev/null || true
  ' "$program" "$out")
}
mkdir -p docs
shoot "$root/$build/gui/TolvanQV_ZEZA" "$root/docs/main_window_en.png"
shoot "$root/$build/gui/TolvanQV_ZEZA_CN" "$root/docs/main_window_cn.png"
echo "docs/main_window_en.png docs/main_window_cn.png"
