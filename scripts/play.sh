#!/usr/bin/env bash
# Installs what is needed, builds lumen-scene and plays the built-in scene:
# in the saver's test window when a display exists, else as a rendered
# preview. Arguments, when given, go to lumen-scene as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/lumen-ccache}" CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target lumen-scene
if [ "$#" -gt 0 ]; then exec ./build/src/shell/lumen-scene "$@"; fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then exec ./build/src/shell/lumen-scene /t; fi
./build/src/shell/lumen-scene render --seconds 12 --fps 5 --size 960x540 --out lumen-preview
echo "No display: the preview is in $PWD/lumen-preview (PNG frames and preview.webp)"
