# Shared by the fuzz scripts (sourced): the clang build of every libFuzzer
# target, the seed corpus and each target's input length limit.

# Configures and builds the fuzz targets into $build.
fuzz_build() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQV_SANITIZE=ON -DQV_BUILD_TESTS=OFF -DQV_BUILD_FUZZ=ON -DQV_WERROR=ON >/dev/null
  cmake --build "$build" --target qv_fuzz -j "${QV_JOBS:-$(nproc)}"
}

# Writes the seeds into $1/<target>/ (kept files stay: a corpus grows).
fuzz_seed_corpus() {
  local corpus=$1 testdata
  "$build/fuzz/qv_fuzz_seeds" "$corpus"
  # The image decoders start from the shared test images, read whole.
  testdata=$(scripts/testdata-dir.sh) || { echo "the shared test files are not beside the checkout: set QV_TESTDATA_DIR" >&2; return 1; }
  mkdir -p "$corpus"/fuzz_{bmp,jpeg,png,webp}_image "$corpus"/fuzz_{png,webp}_load
  cp "$testdata"/libjpeg-turbo/*.bmp "$corpus/fuzz_bmp_image/"
  cp "$testdata"/libjpeg-turbo/*.jpg "$corpus/fuzz_jpeg_image/"
  cp "$testdata"/pngsuite/*.png "$corpus/fuzz_png_image/"
  cp "$testdata"/pngsuite/*.png "$corpus/fuzz_png_load/"
  cp "$testdata"/libwebp/*.webp "$corpus/fuzz_webp_image/"
  cp "$testdata"/libwebp/*.webp "$corpus/fuzz_webp_load/"
  # The sound sources from the shared sounds.
  mkdir -p "$corpus"/fuzz_{wav,ogg}_sound
  cp "$testdata"/sounds/*.wav "$corpus/fuzz_wav_sound/"
  cp "$testdata"/sounds/*.oga "$corpus/fuzz_ogg_sound/"
  # The small GIF samples: the large animations only slow a short run down.
  mkdir -p "$corpus"/fuzz_gif_{image,load}
  find "$testdata"/image-gif/samples -name '*.gif' -size -64k -exec cp {} "$corpus/fuzz_gif_image/" \; \
    -exec cp {} "$corpus/fuzz_gif_load/" \;
}

# The longest input for the target $2 whose corpus is the folder $1: its
# usual limit, raised above the largest file in the corpus so that no seed
# is cut.
fuzz_max_len() {
  local max_len=4096 largest
  case "$2" in
    fuzz_*_image | fuzz_png_load | fuzz_webp_load | fuzz_gif_load | fuzz_qcg_load | fuzz_*_sound | \
      fuzz_jpeg_sequence | fuzz_movie_decoder) max_len=131072 ;;
  esac
  largest=$(find "$1" -type f -printf '%s\n' 2>/dev/null | sort -n | tail -1)
  if [ -n "$largest" ] && [ "$largest" -ge "$max_len" ]; then max_len=$((largest + 4096)); fi
  echo "$max_len"
}
