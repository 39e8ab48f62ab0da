#!/usr/bin/env bash
# Builds the test programs that start threads with ThreadSanitizer, in a
# build folder of their own, and runs them. A data race or a lock-order
# problem fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

# Test programs whose code starts threads; add a program here when its
# subsystem starts threads of its own.
THREAD_TEST_PROGRAMS=(
  render/render_worker_tests
  core/file_cache_thread_tests
  core/game_thread_tests
  platform/platform_thread_tests
)

build=${QV_TSAN_BUILD_DIR:-build/tsan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_TSAN=ON -DQV_SANITIZE=OFF -DQV_BUILD_TESTS=ON
cmake --build "$build" --target "${THREAD_TEST_PROGRAMS[@]##*/}"

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:abort_on_error=1
# Some kernels place mappings where ThreadSanitizer cannot shadow them;
# running without address randomisation avoids that.
run=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
  run=(setarch "$(uname -m)" -R)
fi

passed=0
failed=0
for program in "${THREAD_TEST_PROGRAMS[@]}"; do
  echo "== $program (ThreadSanitizer)"
  if "${run[@]}" "$build/tests/$program"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done
echo "thread-tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
