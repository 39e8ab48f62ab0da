// JPEG frame sequences at 1280 x 720: showing a frame with its alpha image
// through the engine (the kept decompressor, into a CG that keeps its
// pixels), against libjpeg decoding the same two images directly into
// fresh buffers in the same run; and loading a 30-frame sequence file from
// the memory file cache (the table checks and the unscrambling into the
// sequence's own copy) against copying its bytes. The cases run
// interleaved in random order.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "bench/bench_report.h"
#include "cg/cg_record.h"
#include "cg/jpeg_sequence/jpeg_sequence.h"
#include "core/engine.h"
#include "platform/platform.h"
#include "platform/selector/platform_selector.h"
#include "script/script_state.h"
#include "tools/jpeg_sequence_writer.h"

namespace qv {
namespace {

constexpr int kRepetitions = 15;
constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr int32_t kFrames = 30;
// What the engine may take over libjpeg doing the same decoding, and over
// a copy of the file for a load.
constexpr double kShowAllowance = 1.10;
constexpr double kLoadAllowance = 4.0;

struct SequenceBench {
  std::vector<uint8_t> file;
  tools::SequenceImages first;  // frame 0's images, unscrambled
  std::unique_ptr<platform::Platform> platform = platform::CreatePlatform({});
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(*platform);
  CgRecord record;

  SequenceBench() {
    AttachScriptState(*engine);
    AttachCgState(*engine);
    std::vector<tools::ImagePixels> pictures;
    for (int32_t f = 0; f < kFrames; ++f) pictures.push_back(tools::GeneratedSequenceFrame(kWidth, kHeight, f, kFrames));
    tools::JpegSequenceOptions options;
    options.alpha = true;
    file = tools::WriteJpegSequence(pictures, options);
    first = {tools::ColourJpeg(pictures[0]), tools::AlphaJpeg(pictures[0])};
    engine->core.files.cache.banks[0].entries.push_back(
        FileCacheEntry{"bench.jsq", kFileTypeOther, std::make_shared<const std::vector<uint8_t>>(file)});
    if (LoadSequenceFile(*engine, record, "bench.jsq") != 0) std::fprintf(stderr, "the sequence did not load\n");
  }
};

SequenceBench& Bench() {
  static SequenceBench bench;
  return bench;
}

void BM_SequenceShowFrame(benchmark::State& state) {
  SequenceBench& bench = Bench();
  for (auto _ : state) {
    ShowSequenceFrame(*bench.engine, nullptr, bench.record, 0);
    benchmark::DoNotOptimize(bench.record.pixels);
  }
  if (bench.record.width != kWidth) state.SkipWithError("the frame was not shown");
}
BENCHMARK(BM_SequenceShowFrame)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// One image through a fresh libjpeg decompressor into `out`, as
// `components` bytes a pixel.
void DecodeDirect(const std::vector<uint8_t>& image, J_COLOR_SPACE space, size_t components, uint8_t* out) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, image.data(), image.size());
  jpeg_read_header(&info, TRUE);
  info.out_color_space = space;
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out + components * info.output_width * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
}

// The frame as B, G, R, A and its alpha image as grey, each into a fresh
// buffer: the decoding work without the engine.
void BM_SequenceLibjpegDirect(benchmark::State& state) {
  const SequenceBench& bench = Bench();
  for (auto _ : state) {
    std::vector<uint8_t> bgra(size_t{4} * kWidth * kHeight);
    std::vector<uint8_t> grey(size_t{kWidth} * kHeight);
    DecodeDirect(bench.first.jpeg, JCS_EXT_BGRA, 4, bgra.data());
    DecodeDirect(bench.first.alpha, JCS_GRAYSCALE, 1, grey.data());
    benchmark::DoNotOptimize(bgra.data());
    benchmark::DoNotOptimize(grey.data());
  }
}
BENCHMARK(BM_SequenceLibjpegDirect)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_SequenceLoad(benchmark::State& state) {
  SequenceBench& bench = Bench();
  for (auto _ : state) {
    CgRecord record;
    if (LoadSequenceFile(*bench.engine, record, "bench.jsq") != 0) {
      state.SkipWithError("the load failed");
      break;
    }
    benchmark::DoNotOptimize(record.sequence.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bench.file.size()));
}
BENCHMARK(BM_SequenceLoad)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_SequenceFileCopy(benchmark::State& state) {
  const SequenceBench& bench = Bench();
  for (auto _ : state) {
    std::vector<uint8_t> copy(bench.file);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bench.file.size()));
}
BENCHMARK(BM_SequenceFileCopy)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void Report(const bench::RecordingReporter& runs) {
  bench::PrintHeading("JPEG frame sequences at 1280 x 720: the engine's time over the yardstick's, same run, medians");
  const std::optional<double> show = runs.Milliseconds("BM_SequenceShowFrame");
  const std::optional<double> direct = runs.Milliseconds("BM_SequenceLibjpegDirect");
  char yardstick[96] = "";
  if (show && direct) std::snprintf(yardstick, sizeof yardstick, "%.2f ms against %.2f ms", *show, *direct);
  bench::PrintCheck("a frame with alpha shown / libjpeg decoding both images", bench::Ratio(show, direct), "x",
                    kShowAllowance, false, yardstick);
  if (show) {
    bench::PrintCheck("frames with alpha shown a second, one core", 1e3 / *show, "fps", 60.0, true);
  }
  const std::optional<double> load = runs.Milliseconds("BM_SequenceLoad");
  const std::optional<double> copy = runs.Milliseconds("BM_SequenceFileCopy");
  yardstick[0] = '\0';
  if (load && copy) std::snprintf(yardstick, sizeof yardstick, "%.2f ms against %.2f ms", *load, *copy);
  bench::PrintCheck("a 30-frame file loaded / its bytes copied", bench::Ratio(load, copy), "x", kLoadAllowance, false,
                    yardstick);
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) { return qv::bench::RunAndReport(argc, argv, qv::Report, true); }
