#!/usr/bin/env bash
# Builds the Debian package: a release build without tests and benchmarks into
# build-package/ (or $1), then CPack, whose dpkg-shlibdeps turns the libraries the
# executables link into the Depends line. Prints the package's control data and its
# files. JOBS=n builds with fewer cores; arguments after the directory go to CMake
# (-DTQV_PACKAGE_MAINTAINER="Name <address>").
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-package}
# Debian's own compiler and linker flags, with every hardening they offer (stack
# protector, fortified C library calls, read-only relocations bound at start).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTQV_BUILD_TESTS=OFF -DTQV_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$cflags" -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" "${@:2}"
cmake --build "$dir" --parallel "${JOBS:-$(nproc)}"
rm -f "$dir"/*.deb
(cd "$dir" && cpack -G DEB)
for deb in "$dir"/*.deb; do
  echo "== $deb"
  dpkg-deb -I "$deb"
  dpkg-deb -c "$deb"
done
# What Debian's package checker makes of it: no error and no warning (remarks that do
# not apply are overridden in the package, each with its reason).
for deb in "$dir"/*.deb; do
  echo "== lintian $deb"
  lintian --fail-on error,warning "$deb"
done
