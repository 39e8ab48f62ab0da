#!/usr/bin/env bash
# A short bounded run of every project-table fuzz target (clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer), from well-formed seeds.
# A crash or a sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${QV_FUZZ_BUILD:-build/fuzz}
runs=${QV_FUZZ_RUNS:-20000}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQV_SANITIZE=ON -DQV_BUILD_TESTS=OFF -DQV_BUILD_FUZZ=ON >/dev/null
cmake --build "$build" --target qv_fuzz -j "${QV_JOBS:-$(nproc)}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
corpus="$build/fuzz/corpus"
rm -rf "$corpus"
"$build/fuzz/qv_fuzz_seeds" "$corpus"
# The image decoders start from the shared test images, read whole.
testdata=$(scripts/testdata-dir.sh) || { echo "the shared test files are not beside the checkout: set QV_TESTDATA_DIR" >&2; exit 1; }
mkdir -p "$corpus/fuzz_bmp_image" "$corpus/fuzz_jpeg_image"
cp "$testdata"/libjpeg-turbo/*.bmp "$corpus/fuzz_bmp_image/"
cp "$testdata"/libjpeg-turbo/*.jpg "$corpus/fuzz_jpeg_image/"
mkdir -p "$corpus/fuzz_png_image" "$corpus/fuzz_webp_image"
cp "$testdata"/pngsuite/*.png "$corpus/fuzz_png_image/"
cp "$testdata"/libwebp/*.webp "$corpus/fuzz_webp_image/"
for target in "$corpus"/*; do
  name=$(basename "$target")
  echo "fuzz: $name"
  max_len=4096
  case "$name" in fuzz_*_image) max_len=131072 ;; esac
  "$build/fuzz/$name" -runs="$runs" -max_len="$max_len" -rss_limit_mb=2048 -artifact_prefix="$build/fuzz/$name-" "$target" 2>"$build/fuzz/$name.log" ||
    { tail -40 "$build/fuzz/$name.log"; exit 1; }
done
