// The software compositor on a main window of full-frame layers (normal
// mode, source alpha, opacity 200), with one and four workers:
//   - 1280 x 720 with ten layers: a full redraw; a change confined to a
//     1280 x 200 text band, the same rows every frame (the layers' rows stay
//     in the cache) and moving through the frame (they come from memory);
//   - the cost curve: 1, 10 and 50 layers at 720p, 1080p and 4K.
// In the same run, the yardsticks: pixman compositing the same layers (OVER
// through a constant 200/255 mask, one thread), and the floor of any
// composition, reading every layer's pixels once, on one thread and on four
// (through a worker pool of its own), from memory beyond the caches and
// from cache. The closing report gives every figure as a ratio to them.
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <pixman.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "cg/cg_record.h"
#include "core/engine.h"
#include "core/object_roots.h"
#include "core/object_tree.h"
#include "engine/frame_loop.h"
#include "engine/layers.h"
#include "engine/startup.h"
#include "platform/platform.h"
#include "platform/selector/platform_selector.h"
#include "render/compositor.h"
#include "pixels/worker_pool.h"

namespace qv {
namespace {

constexpr int16_t kOpacity = 200;

struct Frame {
  const char* name;
  int32_t width, height;
};
constexpr Frame k720p{"720p", 1280, 720};
constexpr Frame kCurveFrames[] = {k720p, {"1080p", 1920, 1080}, {"4K", 3840, 2160}};
constexpr int kCurveLayers[] = {1, 10, 50};
constexpr int kLayers = 10;  // of the 720p frame, the band and the yardsticks
constexpr int32_t kBandRows = 200;
constexpr int32_t kBandTop = 520;  // the text band: the bottom 200 rows

// Pixels of layer `seed`: fast enough for the 50 layers of 4K.
void FillRandom(uint8_t* p, size_t n, uint64_t seed) {
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (size_t i = 0; i + 8 <= n; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(p + i, &x, 8);
  }
}

size_t FrameBytes(const Frame& f) { return size_t(f.width) * size_t(f.height) * 4; }

// A headless engine whose main window root holds `layers` full-frame layers.
struct ComposeEngine {
  std::unique_ptr<platform::Platform> platform = platform::CreatePlatform({});
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(*platform);
  Frame frame;

  // `pinned`: worker i on processor i, as start-up places them. On a
  // shared machine those processors may be busy with other work, so the
  // unpinned figures are measured too.
  ComposeEngine(const Frame& f, int layers, int workers, bool pinned) : frame(f) {
    WindowRecord& window = engine->windows.windows[0];
    window.width = f.width;
    window.height = f.height;
    window.visible = 1;
    InstallEngineLayers(*engine);
    InitEngineTables(*engine);
    InitPixelPrimitives(engine->render, DetectCpuFeatures(), true, true);
    if (!CreateRootObjects(*engine) || !AttachLayerRootRecords(*engine)) std::abort();
    for (int i = 0; i < layers; ++i) {
      ObjectNode* node = CreateObjectAtPath(*engine, engine->core.objects.cg, "W0/layer" + std::to_string(i), false, i);
      CgRecord* record = AttachNewCgRecord(*engine, node);
      if (record == nullptr) std::abort();
      CgSetPixels(*record, CgAllocPixels(*engine, f.width, f.height, "bench"), f.width, f.height);
      if (record->pixels == nullptr) std::abort();
      FillRandom(record->pixels, FrameBytes(f), 100 + static_cast<uint64_t>(i));
      record->has_transparency = 1;
      record->opacity = kOpacity;
    }
    if (pinned) {
      engine->worker_pool.Start(workers, ProcessorsForWorkers(workers));
    } else {
      engine->worker_pool.Start(workers);
    }
  }

  // Composes the main window over rows top..top + rows - 1.
  void Compose(int32_t top, int32_t rows) {
    CgRecord& root = *CgRecordOf(engine->windows.windows[0].shown_group);
    root.dirty_rect = {0, top, frame.width - 1, top + rows - 1};
    root.rect_valid = 1;
    root.changed = 1;
    ++engine->frame.frame_counter;
    if (RenderWindow(*engine, 0) != 0) std::abort();
  }
};

void SetPixelRate(benchmark::State& state, int64_t pixels) {
  state.counters["Mpx/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(pixels) / 1e6,
                         benchmark::Counter::kIsRate);
}

struct ComposeCase {
  Frame frame;
  int layers;
  int workers;
  bool pinned;
  enum Area { kFull, kBand, kMovingBand } area;
};

void RunCompositor(benchmark::State& state, ComposeCase c) {
  ComposeEngine bench(c.frame, c.layers, c.workers, c.pinned);
  int32_t rows = c.area == ComposeCase::kFull ? c.frame.height : kBandRows;
  int64_t frames = 0;
  for (auto _ : state) {
    int32_t top = 0;
    if (c.area == ComposeCase::kBand) top = kBandTop;
    // Through the frame, band after band: by the time a band comes back,
    // the others have pushed its rows out of the cache.
    if (c.area == ComposeCase::kMovingBand) top = static_cast<int32_t>(frames * kBandRows % (c.frame.height - kBandRows));
    bench.Compose(top, rows);
    ++frames;
  }
  SetPixelRate(state, int64_t{c.frame.width} * rows * c.layers);
}

// The same layers, premultiplied, composited by pixman OVER through a solid
// 200/255 mask onto a cleared frame. Ten distinct sources at most, reused
// beyond: the memory each layer reads is the same either way once the
// sources outgrow the cache.
void RunPixman(benchmark::State& state, Frame f, int layers) {
  const size_t bytes = FrameBytes(f);
  const int stride = f.width * 4;
  std::vector<std::unique_ptr<uint32_t[]>> sources;
  std::vector<pixman_image_t*> images;
  for (int i = 0; i < std::min(layers, kLayers); ++i) {
    sources.emplace_back(new uint32_t[bytes / 4]);
    auto* p = reinterpret_cast<uint8_t*>(sources.back().get());
    FillRandom(p, bytes, 100 + static_cast<uint64_t>(i));
    for (size_t k = 0; k < bytes; k += 4) {
      for (int c = 0; c < 3; ++c) p[k + c] = static_cast<uint8_t>(p[k + c] * p[k + 3] / 255);
    }
    images.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, f.width, f.height, sources.back().get(), stride));
  }
  std::unique_ptr<uint32_t[]> frame(new uint32_t[bytes / 4]);
  pixman_image_t* target = pixman_image_create_bits(PIXMAN_a8r8g8b8, f.width, f.height, frame.get(), stride);
  const pixman_color_t alpha = {0, 0, 0, 200 * 257};
  pixman_image_t* mask = pixman_image_create_solid_fill(&alpha);
  for (auto _ : state) {
    std::memset(frame.get(), 0, bytes);
    for (int i = 0; i < layers; ++i) {
      pixman_image_composite32(PIXMAN_OP_OVER, images[static_cast<size_t>(i % kLayers)], mask, target, 0, 0, 0, 0, 0,
                               0, f.width, f.height);
    }
    benchmark::ClobberMemory();
  }
  pixman_image_unref(mask);
  pixman_image_unref(target);
  for (pixman_image_t* image : images) pixman_image_unref(image);
  SetPixelRate(state, int64_t{f.width} * f.height * layers);
}

// ---- The floor: reading every layer once ------------------------------------------

// What a job reads: row r is `row_bytes` from base + r·row_bytes, read
// `passes` times over; every 64-byte line is summed so that the reads
// cannot be left out.
struct ReadParams {
  const uint8_t* base;
  size_t row_bytes;
  int passes;
  uint64_t* sums;  // one per worker
};

__m128i ReadSpan(const uint8_t* p, size_t n, __m128i sum) {
  for (size_t i = 0; i + 64 <= n; i += 64) {
    const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(p + i + 16));
    const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(p + i + 32));
    const __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(p + i + 48));
    sum = _mm_add_epi64(sum, _mm_sad_epu8(_mm_xor_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d)), _mm_setzero_si128()));
  }
  return sum;
}

void ReadRows(const WorkerJob& job) {
  const auto& p = *static_cast<const ReadParams*>(job.registered_params);
  __m128i sum = _mm_setzero_si128();
  for (int pass = 0; pass < p.passes; ++pass) {
    for (int32_t row = job.first_row; row < job.end_row; ++row)
      sum = ReadSpan(p.base + row * p.row_bytes, p.row_bytes, sum);
  }
  p.sums[job.worker_index] += static_cast<uint64_t>(_mm_cvtsi128_si64(sum));
}

// Reads the bytes of ten 720p layers per iteration in one job on `threads`
// workers of a pool of its own: from memory (the window moves through a
// block four times the last-level cache's size), or from cache (each worker
// its own 256 KB, over and over).
void RunRead(benchmark::State& state, int threads, bool from_memory) {
  const size_t bytes = FrameBytes(k720p) * kLayers;
  constexpr size_t kCachedBytes = 256 * 1024;
  const size_t block = from_memory ? (size_t{128} << 20) + bytes : size_t(threads) * kCachedBytes;
  auto* memory = static_cast<uint8_t*>(std::aligned_alloc(64, block));
  FillRandom(memory, block, 7);
  uint64_t sums[kMaxWorkers] = {};
  WorkerPool pool;
  if (!pool.RegisterJobRoutine(kWorkerJobQcgHalfFirst, ReadRows) || pool.Start(threads) != threads) std::abort();
  WorkerJob job;
  job.code = kWorkerJobQcgHalfFirst;
  size_t offset = 0;
  for (auto _ : state) {
    ReadParams p;
    int32_t rows;
    if (from_memory) {
      constexpr size_t kRowBytes = 64 * 1024;
      p = {memory + offset, kRowBytes, 1, sums};
      rows = static_cast<int32_t>(bytes / kRowBytes);
      offset = (offset + bytes) % (block - bytes) / 64 * 64;
    } else {
      p = {memory, kCachedBytes, static_cast<int>(bytes / block), sums};
      rows = threads;
    }
    job.registered_params = &p;
    pool.Post(job, 0, rows);
  }
  benchmark::DoNotOptimize(sums);
  std::free(memory);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The hand-out and wake-up of one job that does nothing, on `threads`
// workers: what every pooled job pays before and after its rows.
void RunEmptyJob(benchmark::State& state, int threads) {
  WorkerPool pool;
  if (pool.Start(threads) != threads) std::abort();
  WorkerJob job;  // no routine: each worker returns at once
  for (auto _ : state) pool.Post(job, 0, 720);
}

// ---- Names, registration and the report -------------------------------------------

std::string ComposeName(const char* area, const Frame& f, int layers, int workers, bool pinned) {
  return std::string("compositor/") + area + "/" + f.name + "/layers:" + std::to_string(layers) +
         "/workers:" + std::to_string(workers) + (pinned ? "/pinned" : "");
}
std::string PixmanName(const Frame& f, int layers) {
  return std::string("pixman/full/") + f.name + "/layers:" + std::to_string(layers);
}
std::string ReadName(int threads, bool from_memory) {
  return std::string("read_layers_once/") + (from_memory ? "memory" : "cache") + "/threads:" + std::to_string(threads);
}

void RegisterAll() {
  for (bool from_memory : {true, false}) {
    for (int threads : {1, 4}) {
      benchmark::RegisterBenchmark(ReadName(threads, from_memory).c_str(), RunRead, threads, from_memory)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  for (int threads : {1, 4}) {
    benchmark::RegisterBenchmark(("worker_pool/empty_job/workers:" + std::to_string(threads)).c_str(), RunEmptyJob,
                                 threads)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark(PixmanName(k720p, kLayers).c_str(), RunPixman, k720p, kLayers)
      ->Unit(benchmark::kMillisecond);
  for (bool pinned : {true, false}) {
    for (int workers : {1, 4}) {
      const std::pair<const char*, ComposeCase::Area> areas[] = {
          {"full", ComposeCase::kFull}, {"band", ComposeCase::kBand}, {"moving_band", ComposeCase::kMovingBand}};
      for (const auto& [name, area] : areas) {
        benchmark::RegisterBenchmark(ComposeName(name, k720p, kLayers, workers, pinned).c_str(), RunCompositor,
                                     ComposeCase{k720p, kLayers, workers, pinned, area})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
    }
  }
  // The cost curve (pinned; the 720p frame of ten layers is above).
  for (const Frame& f : kCurveFrames) {
    for (int layers : kCurveLayers) {
      if (!(f.name == k720p.name && layers == kLayers)) {
        benchmark::RegisterBenchmark(PixmanName(f, layers).c_str(), RunPixman, f, layers)->Unit(benchmark::kMillisecond);
      }
      for (int workers : {1, 4}) {
        if (f.name == k720p.name && layers == kLayers) continue;
        benchmark::RegisterBenchmark(ComposeName("full", f, layers, workers, true).c_str(), RunCompositor,
                                     ComposeCase{f, layers, workers, true, ComposeCase::kFull})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
    }
  }
}

std::string Millis(std::optional<double> ms) {
  char text[32] = "-";
  if (ms) std::snprintf(text, sizeof text, "%.3f ms", *ms);
  return text;
}

void Report(const bench::RecordingReporter& runs) {
  const double layer_bytes = static_cast<double>(FrameBytes(k720p) * kLayers);
  bench::PrintHeading("The floor: reading ten 720p layers once (37 MB); the cost of a job");
  for (bool from_memory : {true, false}) {
    for (int threads : {1, 4}) {
      const std::optional<double> ms = runs.Milliseconds(ReadName(threads, from_memory));
      std::printf("  %-40s %s%s\n", ReadName(threads, from_memory).c_str(), Millis(ms).c_str(),
                  ms ? (" = " + std::to_string(layer_bytes / *ms / 1e6) + " GB/s").c_str() : "");
    }
  }

  for (int threads : {1, 4}) {
    const std::string name = "worker_pool/empty_job/workers:" + std::to_string(threads);
    const std::optional<double> ms = runs.Milliseconds(name);
    std::printf("  %-40s %s\n", name.c_str(), ms ? (std::to_string(*ms * 1e3) + " us a job").c_str() : "-");
  }

  bench::PrintHeading("The 720p frame of ten layers: time over the floor's (lower is better)");
  for (bool pinned : {true, false}) {
    const char* how = pinned ? "pinned" : "unpinned";
    for (const char* area : {"full", "band", "moving_band"}) {
      for (int workers : {1, 4}) {
        const std::optional<double> ms = runs.Milliseconds(ComposeName(area, k720p, kLayers, workers, pinned));
        // The floor of a frame: its share of the layers' bytes, read from
        // cache for the band that stays put, from memory otherwise.
        const double share = std::string(area) == "full" ? 1.0 : double(kBandRows) / k720p.height;
        const bool cached = std::string(area) == "band";
        const std::optional<double> floor = runs.Milliseconds(ReadName(workers, !cached));
        const std::optional<double> floor_share = floor ? std::optional<double>(*floor * share) : std::nullopt;
        std::printf("  %-8s %-12s workers:%d  %-12s floor %-12s ratio %s\n", how, area, workers, Millis(ms).c_str(),
                    Millis(floor_share).c_str(),
                    bench::Ratio(ms, floor_share) ? std::to_string(*bench::Ratio(ms, floor_share)).c_str() : "-");
      }
    }
  }

  bench::PrintHeading("Worker scaling: one worker's time over four workers' time, same run");
  const std::pair<const char*, double> targets[] = {{"band", 3.3}, {"moving_band", 3.3}, {"full", 3.5}};
  for (bool pinned : {true, false}) {
    for (const auto& [area, target] : targets) {
      const std::optional<double> one = runs.Milliseconds(ComposeName(area, k720p, kLayers, 1, pinned));
      const std::optional<double> four = runs.Milliseconds(ComposeName(area, k720p, kLayers, 4, pinned));
      bench::PrintCheck(std::string(area) + (pinned ? " pinned" : " unpinned") + " 1 worker / 4 workers",
                        bench::Ratio(one, four), "x", target, true,
                        "1 worker " + Millis(one) + ", 4 workers " + Millis(four));
    }
  }
  const std::optional<double> band = runs.Milliseconds(ComposeName("band", k720p, kLayers, 4, true));
  const std::optional<double> full = runs.Milliseconds(ComposeName("full", k720p, kLayers, 4, true));
  bench::PrintCheck("band 4 workers pinned (goal on a quiet machine)", band, "ms", 0.3, false);
  bench::PrintCheck("full frame 4 workers pinned (goal on a quiet machine)", full, "ms", 2.0, false);

  bench::PrintHeading("The cost curve: full frames, pinned workers, beside pixman (one thread)");
  std::printf("  %-6s %6s  %12s %12s %12s  %14s %14s %9s\n", "frame", "layers", "1 worker", "4 workers", "pixman",
              "pixman/1 wkr", "pixman/4 wkrs", "scaling");
  for (const Frame& f : kCurveFrames) {
    for (int layers : kCurveLayers) {
      const std::optional<double> one = runs.Milliseconds(ComposeName("full", f, layers, 1, true));
      const std::optional<double> four = runs.Milliseconds(ComposeName("full", f, layers, 4, true));
      const std::optional<double> pixman = runs.Milliseconds(PixmanName(f, layers));
      const auto ratio = [](std::optional<double> r) {
        char text[32] = "-";
        if (r) std::snprintf(text, sizeof text, "%.2fx", *r);
        return std::string(text);
      };
      std::printf("  %-6s %6d  %12s %12s %12s  %14s %14s %9s\n", f.name, layers, Millis(one).c_str(),
                  Millis(four).c_str(), Millis(pixman).c_str(), ratio(bench::Ratio(pixman, one)).c_str(),
                  ratio(bench::Ratio(pixman, four)).c_str(), ratio(bench::Ratio(one, four)).c_str());
    }
  }
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  qv::RegisterAll();
  return qv::bench::RunAndReport(argc, argv, qv::Report);
}
