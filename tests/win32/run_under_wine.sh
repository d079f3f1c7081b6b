#!/usr/bin/env bash
# Runs a Windows executable under Wine on a private X server, in a fresh
# Wine prefix that is thrown away afterwards, and returns its exit code.
# Nothing is downloaded: the HTML engine that Wine would offer to install is
# switched off, so its web control runs without one.
set -u
if [ $# -lt 1 ]; then
  echo "usage: $0 program.exe [arguments...]" >&2
  exit 2
fi

prefix=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-wine.XXXXXX")
export WINEPREFIX="$prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT

# The prefix first, on its own: the program's timings then measure the program.
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c 'wineboot -i >/dev/null 2>&1; wineserver -w'

xvfb-run -a -s "-screen 0 1280x1024x24" wine "$@"
code=$?
exit $code
