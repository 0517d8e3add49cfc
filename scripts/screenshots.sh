#!/usr/bin/env bash
# Makes the screenshots of the README and the user guide on a virtual X server, with
# the program attached to two simulated programmers and driven with xdotool as an
# operator would drive it.
#   README: the main window of each edition, started in an empty directory (so it
#   reports the missing firmware image, which is confirmed) once both are found.
#   Guide: a real job on the paced simulator with a 4 MiB flash: the chip menu open
#   on SPI Flash > Winbond > W25x32xx, the buffer viewer after Open, and Auto running
#   on both channels with the gauges part-way (the run takes about 20 s).
#   scripts/screenshots.sh [build dir]     (default: build)
# Needs xvfb-run, xdotool, xwininfo and ImageMagick's import.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
sim=$root/$build/sim/tolvanqv-sim
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p docs

# The clicks below are offsets inside the main window, whose layout is fixed, on a
# screen of this size (the popup menus open to the right of the chip button).
screen="-screen 0 1000x740x24"

readme_shot() {
  local program=$1 out=$2
  mkdir -p "$work/empty"
  (cd "$work/empty" && xvfb-run -a -s "$screen" bash -c '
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
  ' "$sim" "$program" "$out")
}

# The job: a 4 MiB image of random bytes, and a firmware image of the simulators' own
# version, so the program starts without the missing-image box.
mkdir -p "$work/job"
head -c 4194304 /dev/urandom >"$work/job/image.bin"
"$sim" make-firmware --version V3.10 "$work/job/TLxQVZeza.TFR" >/dev/null

cat >"$work/job/drive.sh" <<'EOF'
set -euo pipefail
sim=$1 program=$2 docs=$3
"$sim" --paced --programmers 2 -- "$program" >sim.log 2>&1 & simpid=$!
fail() { echo "screenshots: $*" >&2
         kill $simpid 2>/dev/null || true; exit 1; }
win=$(xdotool search --sync --onlyvisible --name "^TolvanQV-Zeza Flash Programmer$" | head -1)
sleep 3   # the search of both programmers
read -r wx wy ww wh < <(xwininfo -id "$win" | awk '
  /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
  /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')
at() { xdotool mousemove $((wx + $1)) $((wy + $2)); sleep "${3:-0.4}"; }
click() { at "$1" "$2" 0.2; xdotool click 1; }
# Is the pixel at this window offset the gauges' blue?
blue() { import -window root -crop "1x1+$((wx + $1))+$((wy + $2))" -depth 8 txt:- | grep -q '#0000FF'; }
# Gauges: channel 1 at y 611, channel 2 at y 634, from x 443 to 881.
gauge_at() { blue "$1" 611 && blue "$1" 634; }
wait_gauges() { for _ in $(seq "$2"); do gauge_at "$1" && return 0; sleep 0.25; done; return 1; }

# The chip button opens the catalogue as a popup menu: SPI Flash > Winbond > W25x32xx.
click 407 127; sleep 1.5
at 489 131 1; at 664 131; at 664 175 1; at 844 175; at 859 307 1
import -window root "$docs/chip_menu.png"
xdotool click 1; sleep 1

# Open: the path typed into the file dialog.
click 72 44
xdotool search --sync --onlyvisible --name "^Open$" >/dev/null
sleep 0.5
xdotool type --delay 10 "$PWD/image.bin"; xdotool key Return; sleep 2

# File > View Data Buffer shows the loaded data.
click 20 9; sleep 0.7; click 84 122
view=$(xdotool search --sync --onlyvisible --name "^View Data Buffer Form$" | head -1)
sleep 1
import -window "$view" "$docs/data_view.png"
xdotool key Escape; sleep 1

# Download, then Auto once both gauges are full.
click 182 44
wait_gauges 874 400 || fail "the download did not end"
sleep 1
click 321 44
# Auto starts the gauges again from nothing.
for _ in $(seq 40); do gauge_at 874 || break; sleep 0.25; done
# Part-way: both gauges past a third of their length.
wait_gauges 590 400 || fail "Auto did not get going"
import -window root -crop "${ww}x${wh}+${wx}+${wy}" +repage "$docs/auto_two_channels.png"
wait_gauges 874 400 || fail "Auto did not end"
sleep 1
xdotool key --clearmodifiers ctrl+x
for _ in $(seq 20); do kill -0 $simpid 2>/dev/null || break; sleep 0.5; done
kill $simpid 2>/dev/null || true
EOF

(cd "$work/job" && xvfb-run -a -s "$screen" bash drive.sh "$sim" "$root/$build/gui/TolvanQV_ZEZA" "$root/docs")

readme_shot "$root/$build/gui/TolvanQV_ZEZA" "$root/docs/main_window_en.png"
readme_shot "$root/$build/gui/TolvanQV_ZEZA_CN" "$root/docs/main_window_cn.png"
echo "docs/main_window_en.png docs/main_window_cn.png docs/chip_menu.png docs/data_view.png docs/auto_two_channels.png"
