#!/usr/bin/env bash
# Builds the test programs that start threads (ctest label "threads") with
# ThreadSanitizer, in a build folder of their own, and runs them. A data
# race or a lock-order problem fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

# Some kernels place mappings where ThreadSanitizer cannot shadow them;
# running without address randomisation avoids that (the tests inherit it).
if [[ -z "${QV_TSAN_NO_ASLR:-}" ]] && command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
  export QV_TSAN_NO_ASLR=1
  exec setarch "$(uname -m)" -R "$0" "$@"
fi

build=${QV_TSAN_BUILD_DIR:-build/tsan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_TSAN=ON -DQV_SANITIZE=OFF -DQV_BUILD_TESTS=ON -DQV_WERROR=ON
# Every program that qv_add_test marks THREADS (tests/).
cmake --build "$build" --target qv_thread_tests

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:abort_on_error=1
ctest --test-dir "$build" -L threads --output-on-failure --timeout 600
