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
grep -q '^ Description: ' <<<"$info" || fail "no Description"

has() {
  local mode=$1 path=$2
  grep -q "^$mode ./usr/$path\$" <<<"$contents" || fail "the package lacks $mode /usr/$path"
}
has -rwxr-xr-x bin/tavrel
has -rw-r--r-- share/applications/tavrel.desktop
has -rw-r--r-- share/metainfo/org.tavrel.tavrel.metainfo.xml
has -rw-r--r-- share/icons/hicolor/scalable/apps/tavrel.svg
has -rw-r--r-- share/doc/tavrel/copyright
has -rw-r--r-- share/doc/tavrel/changelog.Debian.gz
for size in "$@"; do has -rw-r--r-- "share/icons/hicolor/${size}x${size}/apps/tavrel.png"; done
# Every directory is world-readable, and nothing lies outside /usr.
if grep -v '^drwxr-xr-x ' <<<"$contents" | grep -q '^d'; then fail "directories with other modes: $contents"; fi
if awk '{print $2}' <<<"$contents" | grep -v '^\./$' | grep -qv '^\./usr/'; then fail "files outside /usr: $contents"; fi

# The executable in it is stripped: the package carries no debug data.
dpkg-deb -x "$deb" "$out/root"
if readelf -S "$out/root/usr/bin/tavrel" | grep -q '\.debug_info'; then fail "bin/tavrel is not stripped"; fi

if ((failures)); then
  echo "$info"
  exit 1
fi
echo "Depends: $depends"
