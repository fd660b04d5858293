#!/usr/bin/env bash
# Installs every Debian package Lumen Scene needs to build, test, fuzz and play.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git clang libclang-rt-14-dev
  # graphics: OpenGL through libepoxy, EGL (Mesa surfaceless + llvmpipe), SDL2 windows
  libepoxy-dev libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri libx11-dev
  libsdl2-dev libsdl2-mixer-dev
  # sound clips decoded while they play
  libmpg123-dev
  # effects, meshes, fonts, pictures, dialogs
  libmojoshader-dev libassimp-dev libfreetype-dev libfontconfig-dev fonts-liberation fonts-dejavu-core
  libpng-dev libwebp-dev libimgui-dev
  # the render job's PNG frames, compressed by ISA-L's deflate
  libisal-dev
  # large JPEGs decoded straight at a smaller scale, a band of rows at a time
  libturbojpeg0-dev libjpeg62-turbo-dev
  # uncompressed BMP pictures
  libstb-dev
  # documents, tools, settings
  nlohmann-json3-dev libssl-dev libcli11-dev libdbus-1-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # end-to-end and media fixtures
  xvfb xauth x11-utils xdotool imagemagick lame sox libxtst-dev dbus-daemon
  # the real screen-saver daemon the saver is tried under; ALSA headers to quieten libasound
  xscreensaver xscreensaver-gl libasound2-dev
  # the render job's video clips
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
