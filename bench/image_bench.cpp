// Decoding a 1920 x 1080 PNG and JPEG through LoadImageByType, against
// libpng and libjpeg called directly on the same files in the same run.
// The engine's files come from the memory file cache, so the disk is out
// of it; every decode makes a fresh output image on both sides, in the
// engine's layout (B, G, R, A). The cases run interleaved in random order,
// repeated often enough that their medians settle within the 10 % the
// closing report holds the engine to.
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "bench/bench_report.h"
#include "cg/cg_record.h"
#include "cg/image_loader.h"
#include "companion/library_loader.h"
#include "core/engine.h"
#include "platform/platform.h"
#include "platform/selector/platform_selector.h"
#include "script/script_state.h"
#include "tools/image_files.h"

namespace qv {
namespace {

// Repetitions of every case, interleaved, and the engine's allowance over the
// library doing the same work.
constexpr int kRepetitions = 15;
constexpr double kAllowance = 1.10;

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

// A photo-like picture: smooth gradients with a little noise, R, G, B.
std::vector<uint8_t> PhotoPicture() {
  std::vector<uint8_t> rgb(size_t{3} * kWidth * kHeight);
  uint32_t seed = 12345;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = static_cast<int>(seed >> 28) - 8;
      const int base[3] = {x * 200 / kWidth + 30, y * 180 / kHeight + 40, (x + y) * 150 / (kWidth + kHeight) + 60};
      for (int c = 0; c < 3; ++c) {
        rgb[(static_cast<size_t>(y) * kWidth + x) * 3 + c] = static_cast<uint8_t>(std::clamp(base[c] + noise, 0, 255));
      }
    }
  }
  return rgb;
}

// The picture as a PNG and a JPEG file, through the project's own writers.
std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgb) {
  tools::ImagePixels image(kWidth, kHeight);
  for (size_t i = 0; i < size_t{kWidth} * kHeight; ++i) {
    image.bgra[i * 4] = rgb[i * 3 + 2];
    image.bgra[i * 4 + 1] = rgb[i * 3 + 1];
    image.bgra[i * 4 + 2] = rgb[i * 3];
  }
  return tools::WritePng(image, {tools::PngColour::kRgb});
}

// The two files, made once, and a headless engine whose file cache holds
// them as "bench.png" and "bench.jpg".
struct ImageBench {
  std::vector<uint8_t> png;
  std::vector<uint8_t> jpeg;
  std::unique_ptr<platform::Platform> platform = platform::CreatePlatform({});
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(*platform);

  ImageBench() {
    AttachScriptState(*engine);
    AttachCgState(*engine);
    const std::vector<uint8_t> rgb = PhotoPicture();
    png = EncodePng(rgb);
    jpeg = tools::WriteJpeg(kWidth, kHeight, 3, rgb);
    BindCompanionLibraries(*engine, companion::BuiltinLibraryLoader());
    auto& entries = engine->core.files.cache.banks[0].entries;
    entries.push_back(FileCacheEntry{"bench.png", kFileTypePng, std::make_shared<const std::vector<uint8_t>>(png)});
    entries.push_back(FileCacheEntry{"bench.jpg", kFileTypeJpg, std::make_shared<const std::vector<uint8_t>>(jpeg)});
  }
};

ImageBench& Bench() {
  static ImageBench bench;
  return bench;
}

struct MemoryReader {
  const uint8_t* data;
  size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  std::memcpy(out, reader->data + reader->offset, length);
  reader->offset += length;
}

void LoadThroughEngine(benchmark::State& state, const char* name, size_t file_bytes) {
  ImageBench& bench = Bench();
  for (auto _ : state) {
    CgRecord record;
    if (LoadImageByType(*bench.engine, record, name) != 0 || record.width != kWidth) {
      state.SkipWithError("the load failed");
      break;
    }
    benchmark::DoNotOptimize(record.pixels);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_bytes));
}

void BM_PngLoadImageByType(benchmark::State& state) { LoadThroughEngine(state, "bench.png", Bench().png.size()); }
BENCHMARK(BM_PngLoadImageByType)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// libpng's own decode into a fresh B, G, R, A image.
void BM_PngLibpngDirect(benchmark::State& state) {
  const std::vector<uint8_t>& file = Bench().png;
  for (auto _ : state) {
    std::vector<uint8_t> rgba(size_t{4} * kWidth * kHeight);
    std::vector<png_bytep> rows(kHeight);
    for (int32_t y = 0; y < kHeight; ++y) rows[static_cast<size_t>(y)] = &rgba[size_t{4} * kWidth * y];
    MemoryReader reader{file.data(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(rgba.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_PngLibpngDirect)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_JpegLoadImageByType(benchmark::State& state) { LoadThroughEngine(state, "bench.jpg", Bench().jpeg.size()); }
BENCHMARK(BM_JpegLoadImageByType)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// libjpeg's own decode into a fresh image: RGB (arg 0), or B, G, R, A
// (arg 1), the layout the engine keeps.
void BM_JpegLibjpegDirect(benchmark::State& state) {
  const std::vector<uint8_t>& file = Bench().jpeg;
  const bool bgra = state.range(0) == 1;
  const size_t components = bgra ? 4 : 3;
  for (auto _ : state) {
    std::vector<uint8_t> out(components * kWidth * kHeight);
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = bgra ? JCS_EXT_BGRA : JCS_RGB;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = &out[components * kWidth * info.output_scanline];
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_JpegLibjpegDirect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void Report(const bench::RecordingReporter& runs) {
  bench::PrintHeading("Image decoding: the engine's time over the library's, same run, medians");
  const std::pair<const char*, const char*> pairs[] = {{"BM_PngLoadImageByType", "BM_PngLibpngDirect"},
                                                       {"BM_JpegLoadImageByType", "BM_JpegLibjpegDirect/1"}};
  for (const auto& [engine, library] : pairs) {
    const std::optional<double> ours = runs.Milliseconds(engine), theirs = runs.Milliseconds(library);
    char yardstick[96] = "";
    if (ours && theirs) std::snprintf(yardstick, sizeof yardstick, "%.2f ms against %.2f ms", *ours, *theirs);
    bench::PrintCheck(std::string(engine) + " / " + library, bench::Ratio(ours, theirs), "x", kAllowance, false,
                      yardstick);
  }
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  return qv::bench::RunAndReport(argc, argv, qv::Report, true);
}
