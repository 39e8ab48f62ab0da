#!/usr/bin/env bash
# Installs what is missing, builds the engine in release mode and runs the
# demo game with it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF
cmake --build "$build"

# Until the window back end lands the engine runs headless.
export QV_PLATFORM="${QV_PLATFORM:-null}"
# The build writes the demo game (demo/game.qvd) into $build/demo/game.
QV_GAME_DIR="$PWD/$build/demo/game" exec "$build/app/qvengine" "$@"
