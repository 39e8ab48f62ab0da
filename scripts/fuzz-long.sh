#!/usr/bin/env bash
# A long run of every fuzz target, one after the other, for a given time
# each (not part of CI): scripts/fuzz-long.sh SECONDS [TARGET...]. The
# targets are every fuzz_* program the fuzz build makes, or the ones named.
# Each target's corpus grows in $build/fuzz/long-corpus/<target> from run
# to run; crashes are kept beside it as <target>-crash-*. The sound and GIF
# decoders get inputs of two megabytes and ten seconds each: their faults
# are the time and memory a large hostile file costs. At the end a table
# gives each target's executions per second, coverage and result; the
# status is non-zero when any target failed.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-common.sh

seconds=${1:?usage: scripts/fuzz-long.sh SECONDS [TARGET...]}
shift
build=${QV_FUZZ_BUILD:-build/fuzz}
fuzz_build || exit 1

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
corpus="$build/fuzz/long-corpus"
mkdir -p "$corpus"
fuzz_seed_corpus "$corpus" || exit 1

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for program in "$build"/fuzz/fuzz_*; do
    [ -f "$program" ] && [ -x "$program" ] && targets+=("$(basename "$program")")
  done
fi

failed=0
summary=()
for name in "${targets[@]}"; do
  mkdir -p "$corpus/$name"
  max_len=$(fuzz_max_len "$corpus/$name" "$name")
  per_input=()
  case "$name" in
    fuzz_*_sound | fuzz_gif_*)
      [ "$max_len" -lt 2097152 ] && max_len=2097152
      per_input=(-timeout=10)
      ;;
  esac
  log="$build/fuzz/$name.long.log"
  echo "fuzz: $name for ${seconds}s (max_len $max_len)"
  if "$build/fuzz/$name" -max_total_time="$seconds" -max_len="$max_len" "${per_input[@]}" -rss_limit_mb=2048 \
    -print_final_stats=1 \
    -artifact_prefix="$build/fuzz/$name-" "$corpus/$name" 2>"$log"; then
    result=ok
  else
    result="FAILED (see $log)"
    failed=1
    tail -40 "$log"
  fi
  # The last status line: "#N ... cov: C ft: F corp: ... exec/s: E ...".
  status=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$status")
  features=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$status")
  execs=$(sed -nE 's/.*stat::number_of_executed_units: *([0-9]+).*/\1/p' "$log" | tail -1)
  rate=$(sed -nE 's/.* exec\/s: ([0-9]+).*/\1/p' <<<"$status")
  summary+=("$(printf '%-28s %10s %8s %8s %10s  %s' "$name" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${features:-?}" "$result")")
done

printf '%-28s %10s %8s %8s %10s  %s\n' target runs exec/s cov ft result
printf '%s\n' "${summary[@]}"
exit "$failed"
