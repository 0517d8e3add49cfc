#!/usr/bin/env bash
# Installs a built tree ($1, default build/) into a temporary DESTDIR under the prefix
# /usr, as the Debian package lays it out, and checks what a desktop and a user get:
# every file in place, desktop entries that desktop-file-validate accepts and that name
# an installed program, icon and project type, a well-formed project-file type that
# update-mime-database takes as "*.bnp in any case", and executables that start from the
# install (all libraries found, no path back into the build tree) and answer --version
# and --help.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/CMakeCache.txt" ] || { echo "check_install: $build is not a configured build tree" >&2; exit 1; }
build=$(cd "$build" && pwd)

version=$(sed -n 's/^project([^)]*VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt | head -n1)
[ -n "$version" ] || { echo "check_install: no VERSION in project() of CMakeLists.txt" >&2; exit 1; }
gui=$(sed -n 's/^TQV_BUILD_GUI:BOOL=//p' "$build/CMakeCache.txt")
cli=$(sed -n 's/^TQV_BUILD_CLI:BOOL=//p' "$build/CMakeCache.txt")

dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$build" --prefix /usr >"$dest.log" 2>&1 || {
  cat "$dest.log" >&2
  rm -f "$dest.log"
  echo "check_install: cmake --install failed" >&2
  exit 1
}
rm -f "$dest.log"
root=$dest/usr

failures=0
fail() {
  echo "check_install: $*" >&2
  failures=$((failures + 1))
}

programs=(tolvanqv-sim)
[ "$cli" = ON ] && programs+=(tolvanqv-cli)
[ "$gui" = ON ] && programs+=(TolvanQV_ZEZA TolvanQV_ZEZA_CN)

for p in "${programs[@]}"; do
  exe=$root/bin/$p
  if [ ! -x "$exe" ]; then
    fail "bin/$p is not installed"
    continue
  fi
  if missing=$(ldd "$exe" | grep 'not found'); then
    fail "bin/$p: libraries not found: $missing"
  fi
  if readelf -d "$exe" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    fail "bin/$p still looks for libraries in the build tree"
  fi
  # The windows answer before they need a display; offscreen in case they ever do not.
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen timeout 20 "$exe" --version 2>&1) ||
    fail "bin/$p --version failed: $out"
  [ "$out" = "$p $version" ] || fail "bin/$p --version says \"$out\", not \"$p $version\""
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen timeout 20 "$exe" --help 2>&1) ||
    fail "bin/$p --help failed: $out"
  case $out in
    Usage:*--version*) ;;
    *) fail "bin/$p --help does not show its usage and --version: $out" ;;
  esac
done

if [ "$gui" = ON ]; then
  apps=$root/share/applications
  mimexml=$root/share/mime/packages/tolvanqv-zeza.xml
  hicolor=$root/share/icons/hicolor
  icon=tolvanqv-zeza

  [ -f "$hicolor/scalable/apps/$icon.svg" ] || fail "the scalable icon is not installed"
  for size in 16 22 24 32 48 64 128 256; do
    png=$hicolor/${size}x${size}/apps/$icon.png
    if [ ! -f "$png" ]; then
      fail "the ${size}x${size} icon is not installed"
    elif ! file "$png" | grep -q "PNG image data, $size x $size"; then
      fail "the ${size}x${size} icon is not a $size by $size PNG: $(file -b "$png")"
    fi
  done

  type=
  if [ ! -f "$mimexml" ]; then
    fail "share/mime/packages/tolvanqv-zeza.xml is not installed"
  elif ! xmllint --noout "$mimexml"; then
    fail "the project file type is not well-formed XML"
  else
    type=$(xmllint --xpath 'string(//*[local-name()="mime-type"]/@type)' "$mimexml")
    # What the desktop's MIME database makes of it: *.bnp, and no glob of the type
    # case-sensitive (those carry the flag "cs" in globs2).
    mime=$dest/mime
    mkdir -p "$mime/packages"
    cp "$mimexml" "$mime/packages/"
    if ! update-mime-database "$mime" 2>"$dest/mime.log"; then
      fail "update-mime-database refuses the project file type: $(cat "$dest/mime.log")"
    elif ! grep -qx "[0-9]*:$type:\*\.bnp" "$mime/globs2" ||
      grep -F ":$type:" "$mime/globs2" | grep -q 'cs'; then
      fail "the MIME database does not take *.bnp in any case for $type: $(grep -F "$type" "$mime/globs2")"
    fi
  fi

  for entry in tolvanqv-zeza tolvanqv-zeza-cn; do
    desktop=$apps/$entry.desktop
    if [ ! -f "$desktop" ]; then
      fail "share/applications/$entry.desktop is not installed"
      continue
    fi
    desktop-file-validate "$desktop" || fail "$entry.desktop does not validate"
    key() { sed -n "s/^$1=//p" "$desktop" | head -n1; }
    exec_line=$(key Exec)
    read -r program arg rest <<<"$exec_line"
    [ -x "$root/bin/$program" ] || fail "$entry.desktop starts $program, which is not installed"
    [ "$arg" = "%f" ] && [ -z "$rest" ] || fail "$entry.desktop does not pass the file as %f: $exec_line"
    [ "$(key Icon)" = "$icon" ] || fail "$entry.desktop shows icon \"$(key Icon)\", not $icon"
    [ -n "$type" ] && [ "$(key MimeType)" = "$type;" ] ||
      fail "$entry.desktop declares \"$(key MimeType)\", not the project file type \"$type;\""
  done
fi

if [ "$failures" -gt 0 ]; then
  echo "check_install: $failures problem(s) in the install" >&2
  exit 1
fi
echo "check_install: ${programs[*]} and their desktop files install and start (version $version)"
