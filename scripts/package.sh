#!/usr/bin/env bash
# Builds the Debian package: a release build without tests and benchmarks into
# build-package/ (or $1), then CPack, whose dpkg-shlibdeps turns the libraries the
# executables link into the Depends line. Prints the package's control data and its
# files. JOBS=n builds with fewer cores.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-package}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTQV_BUILD_TESTS=OFF -DTQV_BENCH=OFF
cmake --build "$dir" --parallel "${JOBS:-$(nproc)}"
rm -f "$dir"/*.deb
(cd "$dir" && cpack -G DEB)
for deb in "$dir"/*.deb; do
  echo "== $deb"
  dpkg-deb -I "$deb"
  dpkg-deb -c "$deb"
done
