#!/usr/bin/env bash
# Builds the Debian package from a build directory with CPack and reads it
# back: the executable, the desktop entry, every icon, the metainfo and the
# copyright file are in it, its dependencies (from dpkg-shlibdeps) name the
# web engine's library, and its control data is what apt needs.
#
#   check_package.sh BUILD_DIR VERSION ICON_SIZES...
set -euo pipefail
build=$1 version=$2
shift 2
(($# > 0)) || { echo "no icon sizes given"; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
debs=("$out"/tavrel_*.deb)
[ -f "${debs[0]}" ] || { echo "FAIL: cpack made no tavrel_*.deb"; cat "$out/cpack.log"; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

info=$(dpkg-deb --info "$deb")
contents=$(dpkg-deb --contents "$deb" | awk '{print $1, $NF}')
field() { dpkg-deb --field "$deb" "$1"; }

[ "$(field Package)" = tavrel ] || fail "Package is '$(field Package)'"
case $(field Version) in "$version"-*) ;; *) fail "Version '$(field Version)' is not $version-N" ;; esac
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
depends=$(field Depends)
grep -q 'libwebkit2gtk-4\.1-0' <<<"$depends" || fail "Depends does not name libwebkit2gtk-4.1-0: $depends"
grep -q 'libgtk-3-0' <<<"$depends" || fail "Depends does not name libgtk-3-0: $depends"
grep -q '^ Maintainer: ' <<<"$info" || fail "no Maintainer"
grep -qw 'www-browser' <<<"$(field Provides)" || fail "Provides does not name www-browser: $(field Provides)"
grep -q '^ Description: ' <<<"$info" || fail "no Description"

has() {
  local mode=$1 path=$2
  grep -q "^$mode ./usr/$path\$" <<<"$contents" || fail "the package lacks $mode /usr/$path"
}
has -rwxr-xr-x bin/tavrel
has -rw-r--r-- lib/tavrel/web-extensions/libtavrel-page.so
has -rw-r--r-- share/applications/tavrel.desktop
has -rw-r--r-- share/metainfo/org.tavrel.tavrel.metainfo.xml
has -rw-r--r-- share/icons/hicolor/scalable/apps/tavrel.svg
has -rw-r--r-- share/doc/tavrel/copyright
has -rw-r--r-- share/doc/tavrel/changelog.Debian.gz
has -rw-r--r-- share/man/man1/tavrel.1.gz
for size in "$@"; do has -rw-r--r-- "share/icons/hicolor/${size}x${size}/apps/tavrel.png"; done
# Every directory is world-readable, and nothing lies outside /usr.
if grep -v '^drwxr-xr-x ' <<<"$contents" | grep -q '^d'; then fail "directories with other modes: $contents"; fi
if awk '{print $2}' <<<"$contents" | grep -v '^\./$' | grep -qv '^\./usr/'; then fail "files outside /usr: $contents"; fi

# The executable in it is stripped: the package carries no debug data.
dpkg-deb -x "$deb" "$out/root"
for elf in bin/tavrel lib/tavrel/web-extensions/libtavrel-page.so; do
  if readelf -S "$out/root/usr/$elf" | grep -q '\.debug_info'; then fail "$elf is not stripped"; fi
done

# The maintainer scripts register the x-www-browser alternative and take it
# back on removal: run them on the unpacked tree, with update-alternatives
# pointed at a throw-away root and database.
alt=$out/alt
mkdir -p "$alt/bin" "$out/root/etc/alternatives" "$out/root/var/lib/dpkg/alternatives"
printf '#!/bin/sh\nexec /usr/bin/update-alternatives --root "%s" --admindir "%s" --altdir "%s" --quiet "$@"\n' \
  "$out/root" "$out/root/var/lib/dpkg/alternatives" "$out/root/etc/alternatives" >"$alt/bin/update-alternatives"
chmod +x "$alt/bin/update-alternatives"
dpkg-deb -e "$deb" "$out/control"
query() { "$alt/bin/update-alternatives" --query x-www-browser 2>/dev/null | sed -n 's/^Alternative: //p'; }
PATH=$alt/bin:$PATH sh "$out/control/postinst" configure || fail "postinst configure failed"
[ "$(query)" = /usr/bin/tavrel ] || fail "after postinst, x-www-browser offers '$(query)'"
[ "$(readlink "$out/root/etc/alternatives/x-www-browser.1.gz")" = /usr/share/man/man1/tavrel.1.gz ] ||
  fail "x-www-browser's manual page is not tavrel's"
PATH=$alt/bin:$PATH sh "$out/control/prerm" remove || fail "prerm remove failed"
[ -z "$(query)" ] || fail "after prerm, x-www-browser still offers '$(query)'"

# Debian's own checker finds nothing to warn about.
if command -v lintian >/dev/null; then
  tags=$(lintian --allow-root --tag-display-limit 0 "$deb" 2>&1 | grep -E '^[EW]: ' || true)
  [ -z "$tags" ] || fail "lintian: $tags"
fi

if ((failures)); then
  echo "$info"
  exit 1
fi
echo "Depends: $depends"
