#!/usr/bin/env bash
# Installs what is missing, builds the engine in release mode and runs the
# demo game with it: in development mode, through the stand-in script
# compiler, for a fixed number of frames. It ends by itself.
#
#   scripts/run-demo.sh [engine arguments...]
#
# QV_FRAMES (default 600, "none" for no limit) sets the length of the run;
# the last frame is kept as PNG (QV_DUMP_FRAME, default
# build/release/demo/devgame/last-frame.png); the transcript of every dialog
# and process request is printed at the end, then where the frame is and how
# to run the demo in a window and for longer.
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
frame="${QV_DUMP_FRAME:-$game/last-frame.png}"
# With a display the demo opens its window and runs in real time; without
# one, or with QV_PLATFORM=null, it runs headless on the virtual clock.
windowed=yes
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" || "${QV_PLATFORM:-}" == "null" ]]; then
  windowed=no
  export QV_CLOCK="${QV_CLOCK:-virtual}"
fi
export QV_FRAMES="${QV_FRAMES:-600}"
export QV_LOCK_DIR="${QV_LOCK_DIR:-$game/locks}"
rm -f "$frame"
status=0
QV_GAME_DIR="$game" QV_TRANSCRIPT="$transcript" QV_DUMP_FRAME="$frame" "$build/app/qvengine" "$@" || status=$?
echo "qvengine ended with status $status after at most $QV_FRAMES frames; transcript:"
cat "$transcript" 2>/dev/null || true
echo
if [[ -f "$frame" ]]; then
  echo "The last frame is in $frame"
else
  echo "No frame was written ($frame): the run ended before its first frame."
fi
if [[ "$windowed" == no ]]; then
  echo "It ran headless (no display). On a desktop the same command opens the demo's window."
fi
echo "For longer: QV_FRAMES=3600 $0 (60 frames a second), or QV_FRAMES=none to run until"
echo "the window is closed or its menu's quit item is chosen."
echo "The game folder it ran: $game (its compiled files come from the stand-in compiler)."
exit "$status"
