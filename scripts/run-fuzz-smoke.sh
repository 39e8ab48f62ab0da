#!/usr/bin/env bash
# A short bounded run of every fuzz target (clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer), from well-formed seeds.
# A crash or a sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-common.sh

build=${QV_FUZZ_BUILD:-build/fuzz}
runs=${QV_FUZZ_RUNS:-20000}
fuzz_build

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
corpus="$build/fuzz/corpus"
rm -rf "$corpus"
fuzz_seed_corpus "$corpus"
# Each target runs alone in its own process; as many run at once as there
# are processors (QV_JOBS), so a two-core machine halves the wait.
failed="$build/fuzz/failed-targets"
rm -f "$failed"
run_target() {
  local target=$1 name max_len target_runs
  name=$(basename "$target")
  max_len=$(fuzz_max_len "$target" "$name")
  # The whole-file decoders spend milliseconds an input (a sound streams,
  # a GIF paints every frame): a quarter of the runs keeps the smoke short;
  # scripts/fuzz-long.sh gives them their hours. A frame sequence decodes
  # up to four frames an input. A movie starts FFmpeg's demuxer, decoders
  # and a thread an input: a twentieth.
  target_runs=$runs
  case "$name" in
    fuzz_*_sound | fuzz_gif_* | fuzz_qcg_load | fuzz_ogv_movie | fuzz_jpeg_sequence) target_runs=$((runs / 4)) ;;
    fuzz_movie_decoder) target_runs=$((runs / 20)) ;;
  esac
  "$build/fuzz/$name" -runs="$target_runs" -max_len="$max_len" -rss_limit_mb=2048 -artifact_prefix="$build/fuzz/$name-" "$target" 2>"$build/fuzz/$name.log" ||
    echo "$name" >>"$failed"
  echo "fuzz: $name"
}
jobs_at_once=${QV_JOBS:-$(nproc)}
for target in "$corpus"/*; do
  while (($(jobs -rp | wc -l) >= jobs_at_once)); do wait -n || true; done
  run_target "$target" &
done
wait
if [[ -s "$failed" ]]; then
  while read -r name; do
    echo "fuzz: $name failed" >&2
    tail -40 "$build/fuzz/$name.log" >&2
  done <"$failed"
  exit 1
fi
