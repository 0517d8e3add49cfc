#!/usr/bin/env bash
# Installs a built tree ($1, default build/) into a temporary DESTDIR under the prefix
# /usr, as the Debian package lays it out, and checks what a desktop and a user get:
# every file in place, desktop entries that desktop-file-validate accepts and that name
# an installed program, icon and project type, a well-formed project-file type that
# update-mime-database takes as "*.bnp in any case", and executables that start from the
# install (all libraries found, no path back into the build tree) and answer --version
# and --help; a window edition without a display says so and exits with status 2.
#
# Then what Debian and software centres ask of the package: a machine-readable copyright
# file, a changelog of this version, a current manual page per program, the maintainer
# and description as the package tools want them, AppStream metainfo per edition that
# appstreamcli validates, and a .deb made from the tree (cpack) that lintian passes
# without an error or a warning.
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

# An installed program: there, with every library it needs found, and none looked for
# in the build tree. $1 is its path under the install root; false when it is missing.
installed() {
  local exe=$root/$1 missing
  if [ ! -x "$exe" ]; then
    fail "$1 is not installed"
    return 1
  fi
  if missing=$(ldd "$exe" | grep 'not found'); then
    fail "$1: libraries not found: $missing"
  fi
  if readelf -d "$exe" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    fail "$1 still looks for libraries in the build tree"
  fi
  return 0
}

programs=(tolvanqv-sim)
[ "$cli" = ON ] && programs+=(tolvanqv-cli)
[ "$gui" = ON ] && programs+=(TolvanQV_ZEZA TolvanQV_ZEZA_CN tolvanqv-records)

for p in "${programs[@]}"; do
  exe=$root/bin/$p
  installed "bin/$p" || continue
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

  # The manual page is the program's own --help: made again from the installed program,
  # it must be the same page, but for the month it was made.
  page=$root/share/man/man1/$p.1.gz
  if [ ! -f "$page" ]; then
    fail "share/man/man1/$p.1.gz is not installed"
  else
    name=$(zcat "$page" | sed -n '/^\.SH NAME/{n;s/^[^ ]* \\- //p;q}')
    env -u DISPLAY -u WAYLAND_DISPLAY help2man --no-info --no-discard-stderr --section=1 \
      --name="$name" --output="$dest/$p.1" "$exe" >/dev/null 2>&1 ||
      fail "help2man cannot make the manual page of bin/$p"
    if ! diff <(zcat "$page" | grep -v '^\.TH ') <(grep -v '^\.TH ' "$dest/$p.1") >"$dest/man.diff"; then
      fail "the manual page of $p is not its current --help: $(cat "$dest/man.diff")"
    fi
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) ||
      fail "man cannot show the manual page of $p"
    [ -z "$warnings" ] || fail "the manual page of $p has errors: $warnings"
  fi
done

# "tolvanqv-cli serve" is the program tolvanqv-serve, which the command line starts from
# the package's libexec folder.
if [ "$cli" = ON ]; then
  if installed libexec/tolvanqv-zeza/tolvanqv-serve; then
    mkdir -p "$dest/serve-home"
    out=$(HOME=$dest/serve-home timeout 2 "$root/bin/tolvanqv-cli" serve --listen 127.0.0.1:0 2>&1 </dev/null) || true
    [[ $out == *"the line's page is at"* ]] ||
      fail "bin/tolvanqv-cli serve does not start the installed tolvanqv-serve: $out"
  fi
fi

if [ "$gui" = ON ]; then
  for p in TolvanQV_ZEZA TolvanQV_ZEZA_CN tolvanqv-records; do
    status=0
    out=$(cd "$dest" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$root/bin/$p" 2>&1) ||
      status=$?
    [ "$status" = 2 ] && [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] && [[ $out == *tolvanqv-cli* ]] ||
      fail "bin/$p without a display ends with status $status and says: $out"
  done
fi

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

  # The records window opens no file: it is started plain, named in both languages.
  entry=tolvanqv-records
  desktop=$apps/$entry.desktop
  if [ ! -f "$desktop" ]; then
    fail "share/applications/$entry.desktop is not installed"
  else
    desktop-file-validate "$desktop" || fail "$entry.desktop does not validate"
    key() { sed -n "s/^$1=//p" "$desktop" | head -n1; }
    [ "$(key Exec)" = "$entry" ] && [ -x "$root/bin/$entry" ] ||
      fail "$entry.desktop starts \"$(key Exec)\", not the installed $entry"
    [ "$(key Icon)" = "$icon" ] || fail "$entry.desktop shows icon \"$(key Icon)\", not $icon"
    [ -n "$(key 'Name\[zh_CN\]')" ] && [ -n "$(key 'Comment\[zh_CN\]')" ] ||
      fail "$entry.desktop has no Chinese name or comment"
  fi
fi

# ---- the package ---------------------------------------------------------------------
doc=$root/share/doc/tolvanqv-zeza
copyright=$doc/copyright
if [ ! -f "$copyright" ]; then
  fail "share/doc/tolvanqv-zeza/copyright is not installed"
else
  # The machine-readable form: its format line, then paragraphs, each Files paragraph with
  # a Copyright and a License, and every license it names given with its text.
  problems=$(awk '
    function end_paragraph() {
      if (files && (!copyr || !lic)) print "a Files paragraph without Copyright or License"
      if (lic != "") { if (text) given[lic] = 1; else named[lic] = 1 }
      files = copyr = text = 0; lic = ""; inlic = 0
    }
    NR == 1 && $0 != "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" {
      print "the first line is not the format line of the machine-readable form"
    }
    /^$/ { end_paragraph(); next }
    /^Files:/ { files = 1 }
    /^Copyright:/ { copyr = 1 }
    /^License:/ { lic = $2; inlic = 1; next }
    /^ / { if (inlic) text = 1; next }
    { inlic = 0 }
    END { end_paragraph(); for (l in named) if (!(l in given)) print "the license " l " has no text" }
  ' "$copyright")
  [ -z "$problems" ] || fail "copyright: $problems"
fi

if [ ! -f "$doc/changelog.gz" ]; then
  fail "share/doc/tolvanqv-zeza/changelog.gz is not installed"
else
  zcat "$doc/changelog.gz" >"$dest/changelog"
  logged=$(dpkg-parsechangelog -l "$dest/changelog" -S Version 2>&1) || fail "the changelog does not parse: $logged"
  [ "$logged" = "$version" ] || fail "the changelog's latest entry is $logged, not version $version"
fi

maintainer=$(sed -n 's/^TQV_PACKAGE_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
mail_form='^[^<>]+ <[^@<> ]+@[^@<> ]+\.[^@<> .]+>$'
[[ $maintainer =~ $mail_form ]] && [[ $maintainer != *@localhost* ]] ||
  fail "the maintainer \"$maintainer\" is not \"Name <user@host.domain>\""

# The description as the package carries it: the summary, then the lines below it,
# each shown with one blank in front.
printf 'include("%s/CPackConfig.cmake")\nmessage("${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\\n${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")\n' \
  "$build" >"$dest/description.cmake"
long=$(cmake -P "$dest/description.cmake" 2>&1 | awk 'length($0) > 79 { print "\"" $0 "\"" }')
[ -z "$long" ] || fail "description lines longer than 80 characters: $long"

if [ "$gui" = ON ]; then
  for entry in tolvanqv-zeza tolvanqv-zeza-cn; do
    meta=$root/share/metainfo/$entry.metainfo.xml
    if [ ! -f "$meta" ]; then
      fail "share/metainfo/$entry.metainfo.xml is not installed"
      continue
    fi
    appstreamcli validate --no-net "$meta" >"$dest/appstream.log" 2>&1 ||
      fail "appstreamcli does not validate $entry.metainfo.xml: $(cat "$dest/appstream.log")"
    launch=$(xmllint --xpath 'string(//launchable[@type="desktop-id"])' "$meta")
    [ "$launch" = "$entry.desktop" ] || fail "$entry.metainfo.xml launches \"$launch\", not $entry.desktop"
    released=$(xmllint --xpath 'string(//releases/release[1]/@version)' "$meta")
    [ "$released" = "$version" ] || fail "$entry.metainfo.xml's latest release is \"$released\", not $version"
  done
fi

# The package itself, made from this tree and checked as Debian checks packages.
if (cd "$build" && cpack -G DEB -B "$dest/package" >"$dest/cpack.log" 2>&1); then
  deb=$(ls "$dest"/package/*.deb)
  lintian --fail-on error,warning "$deb" >"$dest/lintian.log" 2>&1 ||
    fail "lintian finds errors or warnings in the package: $(cat "$dest/lintian.log")"
else
  fail "cpack cannot make the package: $(tail -n 20 "$dest/cpack.log")"
fi

if [ "$failures" -gt 0 ]; then
  echo "check_install: $failures problem(s) in the install" >&2
  exit 1
fi
echo "check_install: ${programs[*]} and their desktop files install and start (version $version);" \
  "copyright, changelog, manual pages, metainfo and package pass"
