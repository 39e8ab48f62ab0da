#!/usr/bin/env bash
# Installs what is missing, builds the engine in release mode and runs the
# demo game with it: in development mode, through the stand-in script
# compiler, for a fixed number of frames. It ends by itself.
#
#   scripts/run-demo.sh [engine arguments...]
#
# QV_FRAMES (default 600) sets the length of the run; QV_DUMP_FRAME=FILE.png
# keeps its last frame; the transcript of every dialog and process request
# is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF
cmake --build "$build"

source scripts/demo-folder.sh
make_demo_folder "$build"
# The opening movie plays when it is beside the game.
cp -r "$build/demo/game/movie" "$game/"

transcript="$game/transcript.jsonl"
# With a display the demo opens its window and runs in real time; without
# one, or with QV_PLATFORM=null, it runs headless on the virtual clock.
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" || "${QV_PLATFORM:-}" == "null" ]]; then
  export QV_CLOCK="${QV_CLOCK:-virtual}"
fi
export QV_FRAMES="${QV_FRAMES:-600}"
export QV_LOCK_DIR="${QV_LOCK_DIR:-$game/locks}"
status=0
QV_GAME_DIR="$game" QV_TRANSCRIPT="$transcript" "$build/app/qvengine" "$@" || status=$?
echo "qvengine ended with status $status after at most $QV_FRAMES frames; transcript:"
cat "$transcript" 2>/dev/null || true
exit "$status"
