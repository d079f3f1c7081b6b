#!/usr/bin/env bash
# Installs the Debian packages the build, the program and its tests need,
# only those that are missing, so a fresh machine works and a set-up one
# starts at once.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev libxtst-dev
  libglib2.0-dev-bin librsvg2-bin
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils xdotool openbox imagemagick
  # a Wayland compositor for the native Wayland test
  weston
  fonts-noto-cjk xdg-utils desktop-file-utils python3
  # the history database
  libsqlite3-dev
  # saved logins go to the desktop's keyring; its tests run one of their own
  libsecret-1-dev gnome-keyring
  # spell checking: the engine's checker finds the English dictionary
  hunspell-en-us
  # the error-page tests make a self-signed certificate
  openssl
  # a sound server with a null sink, so that the tab tests' pages play sound
  pulseaudio
  # the web engine's sandbox for web processes
  bubblewrap xdg-dbus-proxy
  # the GUI tests' desktop panel is a small GTK program run by the system's Python
  python3-gi gir1.2-gtk-3.0
  # the accessibility tests: a private session bus, the AT-SPI bus and its Python client
  dbus-daemon at-spi2-core python3-pyatspi gir1.2-atspi-2.0
  # install rules and the Debian package: their validators, the package's
  # library dependencies, and the checker run on it by hand
  appstream dpkg-dev lintian
  # the Windows program's icon is made from the rendered PNGs
  icoutils
  # the Windows program: cross compiler, and Wine to run its self-test
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
  wine wine64
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
