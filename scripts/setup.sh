#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need. Uses sudo when
# not root. Safe to run again.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev libgl1-mesa-dev libqt6sql6-sqlite libqt6sql6-psql postgresql
  libgtest-dev libgmock-dev googletest
  clang libclang-rt-14-dev clang-tidy cppcheck
  srecord binutils
  xvfb x11-apps xdotool imagemagick fonts-noto-cjk
  librsvg2-bin desktop-file-utils libxml2-utils shared-mime-info dpkg-dev file
  python3 lintian appstream help2man
  qt6-httpserver-dev qt6-websockets-dev chromium chromium-driver
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
