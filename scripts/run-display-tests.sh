#!/usr/bin/env bash
# The tests that need a real display (ctest label "display": the SDL back
# end's windows and presentation). Builds into the test build folder of
# scripts/run-tests.sh; starts Xvfb on :99 when no DISPLAY is set and stops
# it afterwards. The tests labelled "display-wm" run afterwards under
# Openbox, which this script starts on the display and stops; the others
# run without a window manager.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_BUILD_TESTS=ON -DQV_WERROR=ON
cmake --build "$build" --target platform_display_tests demo_display_tests window_display_tests screensaver_display_tests sound_demo_display_tests movie_display_tests \
  window_manager_display_tests demo_wm_display_tests

xvfb_pid=""
wm_pid=""
stop_servers() {
  for pid in "$wm_pid" "$xvfb_pid"; do
    if [[ -n "$pid" ]]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
}
trap stop_servers EXIT

if [[ -z "${DISPLAY:-}" ]]; then
  display=:99
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  # Ready once a client can connect; give up after about ten seconds.
  for _ in $(seq 100); do
    if xdpyinfo -display "$display" >/dev/null 2>&1; then break; fi
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      echo "Xvfb could not start on $display" >&2
      exit 1
    fi
    sleep 0.1
  done
  export DISPLAY="$display"
fi
unset WAYLAND_DISPLAY
# The windows are under test, not the sound card: a machine without one
# would otherwise greet every run with the sound device's failure box.
export SDL_AUDIODRIVER=dummy

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --test-dir "$build" --output-on-failure -L display -LE display-wm --timeout 300

# The window manager's tests: Openbox on the same display, ready once the
# check window it names on the root window exists (a manager that was
# killed leaves the name behind).
wm_runs() {
  local check
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -o '0x[0-9a-fA-F]*' || true)
  [[ -n "$check" ]] && xprop -id "$check" >/dev/null 2>&1
}
if wm_runs; then
  echo "a window manager runs on $DISPLAY already: the display-wm tests use it"
else
  openbox >/dev/null 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do
    if wm_runs; then break; fi
    if ! kill -0 "$wm_pid" 2>/dev/null; then
      echo "openbox could not start on $DISPLAY" >&2
      exit 1
    fi
    sleep 0.1
  done
  if ! wm_runs; then
    echo "openbox did not take $DISPLAY" >&2
    exit 1
  fi
fi
ctest --test-dir "$build" --output-on-failure -L display-wm --no-tests=error --timeout 300
