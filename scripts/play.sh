#!/usr/bin/env bash
# Installs what is needed, builds lumen-scene and plays the built-in scene.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target lumen-scene
exec ./build/src/shell/lumen-scene "$@"
