// Decoding a 1920 x 1080 GIF through LoadImageByType beside giflib called
// directly on the same file in the same run (giflib's frame painted into a
// fresh B, G, R, A image and normalised, as the engine paints and
// normalises its frame 0), and a 1920 x
// 1080 QCG of every method through LoadImageByType, its two halves on the
// calling thread (one worker) and on two pool workers. Files come from the
// memory file cache, so the disk is out of it. The cases run interleaved in
// random order. Beside them, hostile GIFs of 1 MB and 8 MB whose codes
// expand to billions of indices outside a 4 x 4 screen: the decoder's work
// must follow what it keeps, not what the file declares.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "cg/cg_record.h"
#include "cg/image_loader.h"
#include "cg/qcg_image.h"
#include "companion/library_loader.h"
#include "core/companion_binding.h"
#include "core/engine.h"
#include "platform/platform.h"
#include "platform/selector/platform_selector.h"
#include "script/script_state.h"
#include "tests/cg/gif_reference.h"
#include "tools/gif_writer.h"
#include "tools/qcg_writer.h"

namespace qv {
namespace {

constexpr int kRepetitions = 15;
// The engine's GIF decode against giflib's.
constexpr double kGifAllowance = 1.20;

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

constexpr std::array<const char*, 4> kMethods = {"raw", "zlib", "snappy", "webp"};

// A 256-colour picture: smooth bands with dithering noise, the kind of
// content a GIF of that size holds.
std::vector<uint8_t> GifPicture() {
  std::vector<uint8_t> indices(size_t{kWidth} * kHeight);
  uint32_t seed = 777;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int base = (x / 8 + y / 5) % 240;
      indices[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>(base + (seed >> 30));
    }
  }
  return indices;
}

std::vector<uint8_t> GifPalette() {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 256; ++i) rgb.insert(rgb.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), 90});
  return rgb;
}

// A photo-like B, G, R, A picture with a soft alpha edge.
tools::ImagePixels QcgPicture() {
  tools::ImagePixels image(kWidth, kHeight);
  uint32_t seed = 12345;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = static_cast<int>(seed >> 29);
      image.Set(x, y, static_cast<uint8_t>(x * 200 / kWidth + noise), static_cast<uint8_t>(y * 180 / kHeight + noise),
                static_cast<uint8_t>((x + y) / 16), static_cast<uint8_t>(x < 64 ? x * 4 : 255));
    }
  }
  return image;
}

// A headless engine whose file cache holds the files, with `workers` pool
// workers (0: the calling thread decodes).
struct BenchEngine {
  std::unique_ptr<platform::Platform> platform = platform::CreatePlatform({});
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(*platform);

  explicit BenchEngine(int workers) {
    AttachScriptState(*engine);
    AttachCgState(*engine);
    BindCompanionLibraries(*engine, companion::BuiltinLibraryLoader());
    BindWebpDll(*engine, companion::BuiltinLibraryLoader());
    if (workers > 0) engine->worker_pool.Start(workers);
  }
  void Add(const std::string& name, uint8_t type, const std::vector<uint8_t>& bytes) {
    engine->core.files.cache.banks[0].entries.push_back(
        FileCacheEntry{name, type, std::make_shared<const std::vector<uint8_t>>(bytes)});
  }
};

struct Files {
  std::vector<uint8_t> gif;
  std::array<std::vector<uint8_t>, 4> qcg;
  BenchEngine one_worker{0};
  BenchEngine two_workers{2};

  Files() {
    tools::GifImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.indices = GifPicture();
    gif = tools::GifWriter(kWidth, kHeight, GifPalette()).Image(image).Trailer().bytes();
    const tools::ImagePixels picture = QcgPicture();
    for (size_t m = 0; m < kMethods.size(); ++m) {
      qcg[m] = tools::WriteQcg(picture, {*tools::QcgMethodNamed(kMethods[m])});
    }
    for (BenchEngine* bench : {&one_worker, &two_workers}) {
      bench->Add("bench.gif", kFileTypeGif, gif);
      for (size_t m = 0; m < kMethods.size(); ++m) bench->Add(std::string(kMethods[m]) + ".qcg", kFileTypeQcg, qcg[m]);
    }
  }
};

Files& Bench() {
  static Files files;
  return files;
}

void Load(benchmark::State& state, BenchEngine& bench, const std::string& name, size_t file_bytes) {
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

void BM_GifLoadImageByType(benchmark::State& state) {
  Load(state, Bench().one_worker, "bench.gif", Bench().gif.size());
}
BENCHMARK(BM_GifLoadImageByType)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// giflib's decode of every image, then frame 0 painted into a fresh B, G,
// R, A image through its colour map and its clear pixels normalised: the
// work the engine's load does, by the tests' giflib reference.
void BM_GifGiflibDirect(benchmark::State& state) {
  const std::vector<uint8_t>& file = Bench().gif;
  for (auto _ : state) {
    const std::optional<test::GifReference> decoded = test::DecodeGifWithGiflib(file);
    if (!decoded || decoded->width != kWidth) {
      state.SkipWithError("giflib failed");
      break;
    }
    benchmark::DoNotOptimize(decoded->bgra.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_GifGiflibDirect)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// `range(0)` MB of interlaced 65535 x 65535 images, 1 MB of codes each,
// every code expanding to about 4,000 indices, on a 4 x 4 screen.
void BM_GifHostileLoad(benchmark::State& state) {
  const auto megabytes = static_cast<int>(state.range(0));
  tools::GifWriter writer(4, 4, GifPalette());
  for (int i = 0; i < megabytes; ++i) writer.ExpandingImage(65535, 65535, true, size_t{1} << 20);
  const std::vector<uint8_t> file = writer.Trailer().bytes();
  BenchEngine bench(0);
  bench.Add("hostile.gif", kFileTypeGif, file);
  for (auto _ : state) {
    CgRecord record;
    if (LoadImageByType(*bench.engine, record, "hostile.gif") != 0 || record.width != 4) {
      state.SkipWithError("the load failed");
      break;
    }
    benchmark::DoNotOptimize(record.pixels);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_GifHostileLoad)->Arg(1)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);

// QCG of method `range(0)` with `range(1)` workers (1: the calling thread).
void BM_QcgLoadImageByType(benchmark::State& state) {
  Files& files = Bench();
  const auto method = static_cast<size_t>(state.range(0));
  BenchEngine& bench = state.range(1) == 2 ? files.two_workers : files.one_worker;
  state.SetLabel(std::string(kMethods[method]) + (state.range(1) == 2 ? ", two workers" : ", one worker"));
  Load(state, bench, std::string(kMethods[method]) + ".qcg", files.qcg[method].size());
}
BENCHMARK(BM_QcgLoadImageByType)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions);

// The two halves alone, decoded into a buffer made once: the work the
// workers share, without the file read, the allocation and the
// normalisation around it.
void BM_QcgHalves(benchmark::State& state) {
  Files& files = Bench();
  const auto method = static_cast<size_t>(state.range(0));
  BenchEngine& bench = state.range(1) == 2 ? files.two_workers : files.one_worker;
  state.SetLabel(std::string(kMethods[method]) + (state.range(1) == 2 ? ", two workers" : ", one worker"));
  const std::vector<uint8_t>& file = files.qcg[method];
  std::vector<uint8_t> pixels(size_t{4} * kWidth * kHeight);
  std::array<int, 2> status{};
  QcgDecodeJob job;
  ReadQcgHeader(file, job.header);
  job.codecs = {companion::ZlibDecompress, companion::SnappyUncompress, companion::WebpInfo, companion::WebpDecode};
  job.file = file;
  job.pixels = pixels.data();
  job.pixel_bytes = pixels.size();
  job.half_status = status.data();
  for (auto _ : state) {
    if (DecodeQcgHalves(bench.engine->worker_pool, job) != 0) {
      state.SkipWithError("a half failed");
      break;
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pixels.size()));
}
BENCHMARK(BM_QcgHalves)->ArgsProduct({{0, 1, 2, 3}, {1, 2}})->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void Report(const bench::RecordingReporter& runs) {
  bench::PrintHeading("Hostile GIFs on a 4 x 4 screen, medians");
  for (const char* size : {"1", "8"}) {
    const std::optional<double> s = runs.Seconds(std::string("BM_GifHostileLoad/") + size + "/iterations:1");
    if (s) {
      std::printf("  %s MB: %.3f s\n", size, *s);
    } else {
      std::printf("  %s MB: no figure\n", size);
    }
  }

  bench::PrintHeading("GIF decoding: the engine's time over giflib's, same run, medians");
  const std::optional<double> ours = runs.Milliseconds("BM_GifLoadImageByType");
  const std::optional<double> theirs = runs.Milliseconds("BM_GifGiflibDirect");
  char yardstick[96] = "";
  if (ours && theirs) std::snprintf(yardstick, sizeof yardstick, "%.2f ms against %.2f ms", *ours, *theirs);
  bench::PrintCheck("BM_GifLoadImageByType / BM_GifGiflibDirect", bench::Ratio(ours, theirs), "x", kGifAllowance,
                    false, yardstick);

  // Two workers must not be slower than one for a whole load, and must
  // take at most 0.65 of one's time for the halves alone (half of it, and
  // the hand-over).
  const std::pair<const char*, double> kinds[] = {{"BM_QcgLoadImageByType", 1.0}, {"BM_QcgHalves", 0.65}};
  for (const auto& [kind, target] : kinds) {
    bench::PrintHeading((std::string("QCG, ") + kind + ": two workers over one, same run, medians").c_str());
    for (size_t m = 0; m < kMethods.size(); ++m) {
      const std::string one = std::string(kind) + "/" + std::to_string(m) + "/1";
      const std::string two = std::string(kind) + "/" + std::to_string(m) + "/2";
      const std::optional<double> alone = runs.Milliseconds(one), pooled = runs.Milliseconds(two);
      char figures[96] = "";
      if (alone && pooled) {
        std::snprintf(figures, sizeof figures, "%.2f ms with two, %.2f ms with one", *pooled, *alone);
      }
      bench::PrintCheck(std::string(kMethods[m]) + ": two workers / one", bench::Ratio(pooled, alone), "x", target,
                        false, figures);
    }
  }
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) { return qv::bench::RunAndReport(argc, argv, qv::Report, true); }
