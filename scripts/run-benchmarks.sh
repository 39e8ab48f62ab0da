#!/usr/bin/env bash
# Builds the engine and its benchmarks in release mode and runs them pinned
# to fixed processors, then prints the closing report of each: every kernel
# cell against its floor, the compositor against the floor of reading its
# layers and against pixman, the worker scaling, the cost curve, image
# decoding and the interpreter against their yardsticks, and the demo's
# headless frame rate. Not part of CI: timings need a quiet machine.
#
#   scripts/run-benchmarks.sh [repetitions]
#
# QV_BENCH_CPUS (default 0-3) are the processors of the compositor's runs
# (its workers take them in order); the one-core benchmarks run on the
# first of them. The load average is printed beside every report, since a
# busy machine makes every figure, the ratios too, unreliable.
set -euo pipefail
cd "$(dirname "$0")/.."

repetitions="${1:-5}"
cpus="${QV_BENCH_CPUS:-0-3}"
one_cpu="${cpus%%[-,]*}"
build=build/bench
# The sound benchmarks read the shared test sounds.
QV_TESTDATA_DIR=$(scripts/testdata-dir.sh) && export QV_TESTDATA_DIR

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=ON
cmake --build "$build"

out="$build/bench-report"
mkdir -p "$out"
common=(--benchmark_repetitions="$repetitions" --benchmark_color=false)

# Runs one benchmark program on the given processors, keeping its whole
# output, and prints the report that closes it.
run() {
  local name="$1" where="$2"
  shift 2
  echo
  echo "######## $name on processors $where; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  taskset -c "$where" "$build/bench/$name" "${common[@]}" "$@" >"$out/$name.txt" 2>&1
  sed -n '/^==== /,$p' "$out/$name.txt"
  echo "(load average after: $(cut -d' ' -f1-3 /proc/loadavg); full output in $out/$name.txt)"
}

run blend_bench "$one_cpu" --benchmark_min_time=0.05
run compositor_bench "$cpus" --benchmark_min_time=0.2
run image_bench "$one_cpu" --benchmark_min_time=0.1
run interpreter_bench "$one_cpu" --benchmark_min_time=0.2
run present_copy_bench "$one_cpu"
run effects_bench "$one_cpu"
run audio_mix_bench "$one_cpu"
run sound_decode_bench "$one_cpu"
run text_bench "$one_cpu"
run resize_bench "$cpus" --benchmark_min_time=0.2
run distortion_bench "$one_cpu"
run blits_bench "$one_cpu"
run gif_qcg_bench "$cpus" --benchmark_min_time=0.1
run sound_pass_bench "$one_cpu"
run jpeg_sequence_bench "$one_cpu"

# The demo game headless on the virtual clock, as scripts/run-demo.sh sets
# it up: frames per second of the whole engine, presentation included.
source scripts/demo-folder.sh
make_demo_folder "$build"
frames=600
echo
echo "######## the demo, headless, $frames frames on processors $cpus; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for run_number in $(seq 1 "$repetitions"); do
  start=$(date +%s.%N)
  QV_PLATFORM=null QV_CLOCK=virtual QV_FRAMES=$frames QV_GAME_DIR="$game" QV_TRANSCRIPT="$game/transcript.jsonl" \
    QV_LOCK_DIR="$game/locks" taskset -c "$cpus" "$build/app/qvengine" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$start $end"
done | awk '{ printf "%.6f\n", $2 - $1 }' | sort -n | awk -v frames=$frames '{ t[NR] = $1 } END {
  n = NR; m = (n % 2) ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2;
  printf "  demo: median %.3f s for %d frames = %.0f frames/s headless (%d runs), %.1f x the 60 frames/s it runs at on screen\n",
    m, frames, frames / m, n, frames / m / 60 }'
echo "(load average after: $(cut -d' ' -f1-3 /proc/loadavg))"
