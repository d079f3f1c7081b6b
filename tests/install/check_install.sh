#!/usr/bin/env bash
# Installs a build into a throw-away prefix and checks what the desktop will
# read from there: the desktop entry and the AppStream metainfo pass their
# validators, the icon is there at every size of the theme and as SVG, and
# the installed program answers --version.
#
#   check_install.sh BUILD_DIR VERSION ICON_SIZES...
set -euo pipefail
build=$1 version=$2
shift 2
(($# > 0)) || { echo "no icon sizes given"; exit 2; }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

entry=$prefix/share/applications/tavrel.desktop
metainfo=$prefix/share/metainfo/org.tavrel.tavrel.metainfo.xml
[ -x "$prefix/bin/tavrel" ] || fail "bin/tavrel is not installed"
# Where the program looks for its web processes' extension from bin/.
[ -f "$prefix/lib/tavrel/web-extensions/libtavrel-page.so" ] || fail "the web processes' extension is not installed"
if [ -f "$entry" ]; then
  out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
  # Hints are fine; anything it prints above that is not.
  if grep -v 'hint:' <<<"$out" | grep -q .; then fail "desktop-file-validate: $out"; fi
  grep -qx 'Exec=tavrel %u' "$entry" || fail "Exec is not 'tavrel %u'"
  grep -qx 'Icon=tavrel' "$entry" || fail "Icon is not 'tavrel'"
  types=$(sed -n 's/^MimeType=//p' "$entry" | tr ';' '\n')
  for t in text/html application/xhtml+xml x-scheme-handler/http x-scheme-handler/https; do
    grep -qxF "$t" <<<"$types" || fail "MimeType lacks $t"
  done
  # The menu's actions start a fresh window and a private one.
  for action in 'new-window:新建窗口:tavrel --new-window' 'new-private-window:新建隐私窗口:tavrel --private'; do
    IFS=: read -r id name exec <<<"$action"
    section=$(sed -n "/^\[Desktop Action $id\]/,/^\[/p" "$entry")
    grep -qx "Name\[zh_CN\]=$name" <<<"$section" || fail "no action $id named $name"
    grep -qx "Exec=$exec" <<<"$section" || fail "action $id does not run '$exec'"
  done
  for k in 'Name\[zh_CN\]' 'Comment\[zh_CN\]' 'StartupWMClass'; do
    grep -q "^$k=." "$entry" || fail "no $k in the entry"
  done
else
  fail "no desktop entry at share/applications/tavrel.desktop"
fi
if [ -f "$metainfo" ]; then
  out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
  grep -q '<launchable type="desktop-id">tavrel.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not launch tavrel.desktop"
else
  fail "no metainfo at share/metainfo/org.tavrel.tavrel.metainfo.xml"
fi

# Every size of the theme holds a PNG of exactly that size.
for size in "$@"; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/tavrel.png
  if [ ! -f "$png" ]; then fail "no icon at ${size}x${size}"; continue; fi
  read -r w h < <(python3 -c 'import struct,sys
d=open(sys.argv[1],"rb").read(24)
print(*struct.unpack(">II",d[16:24])) if d[:8]==b"\x89PNG\r\n\x1a\n" else print(0,0)' "$png")
  [ "$w $h" = "$size $size" ] || fail "icon ${size}x${size} is ${w}x${h}"
done
svg=$prefix/share/icons/hicolor/scalable/apps/tavrel.svg
grep -q '<svg' "$svg" 2>/dev/null || fail "no scalable icon"

# The manual page is there and man can lay it out, its sections those man
# and whatis expect, its options the ones --help lists.
page=$prefix/share/man/man1/tavrel.1.gz
if [ -f "$page" ]; then
  text=$(MANWIDTH=100 man -l "$page" 2>&1) || fail "man -l tavrel.1.gz: $text"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES ENVIRONMENT; do
    grep -q "^$section" <<<"$text" || fail "the manual page has no $section section"
  done
  help=$(env -u DISPLAY "$prefix/bin/tavrel" --help)
  for option in $(grep -oE '^  --[a-z-]+' <<<"$help"); do
    grep -qF -- "$option" <<<"$text" || fail "the manual page does not name $option"
  done
  lexgrog "$page" >/dev/null 2>&1 || fail "whatis cannot read the manual page's NAME"
else
  fail "no manual page at share/man/man1/tavrel.1.gz"
fi

# A program installed by hand is as lean as the package's.
if readelf -S "$prefix/bin/tavrel" | grep -q '\.debug_info'; then fail "the installed bin/tavrel is not stripped"; fi

got=$(env -u DISPLAY "$prefix/bin/tavrel" --version) || fail "the installed tavrel --version failed"
[ "$got" = "tavrel $version" ] || fail "the installed program says '$got', not 'tavrel $version'"

if ((failures)); then exit 1; fi
echo "installed files are complete and valid"
