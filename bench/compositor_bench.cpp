// The software compositor on a 1280 x 720 main window with ten full-frame
// layers (normal mode, source alpha, opacity 200), with one and four
// workers: a full redraw, and a change confined to a 1280 x 200 text band.
// In the same run, pixman compositing the same ten layers (OVER through a
// constant 200/255 mask, one thread) is the yardstick, and a large memory
// copy gives the machine's memory rate.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cg/cg_record.h"
#include "core/engine.h"
#include "core/object_roots.h"
#include "core/object_tree.h"
#include "engine/frame_loop.h"
#include "engine/layers.h"
#include "engine/startup.h"
#include "platform/platform.h"
#include "render/compositor.h"

namespace qv {
namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr int kLayers = 10;
constexpr int16_t kOpacity = 200;
constexpr int32_t kBandTop = 520;  // the text band: the bottom 200 rows

void FillRandom(uint8_t* p, size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  for (size_t i = 0; i < n; i += 4) {
    const uint32_t v = random();
    std::memcpy(p + i, &v, 4);
  }
}

// A headless engine whose main window root holds the ten layers.
struct ComposeEngine {
  std::unique_ptr<platform::Platform> platform = platform::CreatePlatform({});
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(*platform);

  // `pinned`: worker i on processor i, as start-up places them. On a
  // shared machine those processors may be busy with other work, so the
  // unpinned figures are measured too.
  ComposeEngine(int workers, bool pinned) {
    WindowRecord& window = engine->windows.windows[0];
    window.width = kWidth;
    window.height = kHeight;
    window.visible = 1;
    InstallEngineLayers(*engine);
    InitEngineTables(*engine);
    InitPixelPrimitives(engine->render, DetectCpuFeatures(), true, true);
    if (!CreateRootObjects(*engine) || !AttachLayerRootRecords(*engine)) std::abort();
    for (int i = 0; i < kLayers; ++i) {
      ObjectNode* node = CreateObjectAtPath(*engine, engine->core.objects.cg, "W0/layer" + std::to_string(i), false, i);
      CgRecord* record = AttachNewCgRecord(*engine, node);
      if (record == nullptr) std::abort();
      CgSetPixels(*record, CgAllocPixels(*engine, kWidth, kHeight, "bench"), kWidth, kHeight);
      FillRandom(record->pixels, size_t{kWidth} * kHeight * 4, 100 + static_cast<uint32_t>(i));
      record->has_transparency = 1;
      record->opacity = kOpacity;
    }
    if (pinned) {
      engine->worker_pool.Start(workers, ProcessorsForWorkers(workers));
    } else {
      engine->worker_pool.Start(workers);
    }
  }

  // Composes the main window over rows top..kHeight - 1.
  void Compose(int32_t top) {
    CgRecord& root = *CgRecordOf(engine->windows.windows[0].shown_group);
    root.dirty_rect = {0, top, kWidth - 1, kHeight - 1};
    root.rect_valid = 1;
    root.changed = 1;
    ++engine->frame.frame_counter;
    if (RenderWindow(*engine, 0) != 0) std::abort();
  }
};

void SetPixelRate(benchmark::State& state, int64_t rows) {
  state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * rows * kLayers / 1e6,
                                               benchmark::Counter::kIsRate);
}

void RunCompositor(benchmark::State& state, int workers, bool pinned, int32_t top) {
  ComposeEngine bench(workers, pinned);
  for (auto _ : state) bench.Compose(top);
  SetPixelRate(state, kHeight - top);
}

// The same ten layers, premultiplied, composited by pixman OVER through a
// solid 200/255 mask onto a cleared frame.
void RunPixman(benchmark::State& state) {
  const size_t bytes = size_t{kWidth} * kHeight * 4;
  const int stride = kWidth * 4;
  std::vector<std::unique_ptr<uint32_t[]>> sources;
  std::vector<pixman_image_t*> images;
  for (int i = 0; i < kLayers; ++i) {
    sources.emplace_back(new uint32_t[bytes / 4]);
    auto* p = reinterpret_cast<uint8_t*>(sources.back().get());
    FillRandom(p, bytes, 100 + static_cast<uint32_t>(i));
    for (size_t k = 0; k < bytes; k += 4) {
      for (int c = 0; c < 3; ++c) p[k + c] = static_cast<uint8_t>(p[k + c] * p[k + 3] / 255);
    }
    images.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, sources.back().get(), stride));
  }
  std::unique_ptr<uint32_t[]> frame(new uint32_t[bytes / 4]);
  pixman_image_t* target = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, frame.get(), stride);
  const pixman_color_t alpha = {0, 0, 0, 200 * 257};
  pixman_image_t* mask = pixman_image_create_solid_fill(&alpha);
  for (auto _ : state) {
    std::memset(frame.get(), 0, bytes);
    for (pixman_image_t* source : images) {
      pixman_image_composite32(PIXMAN_OP_OVER, source, mask, target, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    }
    benchmark::ClobberMemory();
  }
  pixman_image_unref(mask);
  pixman_image_unref(target);
  for (pixman_image_t* image : images) pixman_image_unref(image);
  SetPixelRate(state, kHeight);
}

// memcpy of the ten layers' worth of pixels (37 MB, far beyond the caches):
// bytes read per second, the ceiling of a composition that streams every
// layer from memory once.
void RunMemoryCopy(benchmark::State& state) {
  const size_t bytes = size_t{kWidth} * kHeight * 4 * kLayers;
  std::unique_ptr<uint8_t[]> from(new uint8_t[bytes]), to(new uint8_t[bytes]);
  std::memset(from.get(), 1, bytes);
  std::memset(to.get(), 2, bytes);
  for (auto _ : state) {
    std::memcpy(to.get(), from.get(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void RegisterAll() {
  benchmark::RegisterBenchmark("pixman/full/10_layers_over_n200", RunPixman)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("memcpy/37MB", RunMemoryCopy)->Unit(benchmark::kMillisecond);
  for (bool pinned : {false, true}) {
    for (int workers : {1, 4}) {
      const std::string suffix = "/workers:" + std::to_string(workers) + (pinned ? "/pinned" : "");
      benchmark::RegisterBenchmark(("compositor/full" + suffix).c_str(), RunCompositor, workers, pinned, 0)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("compositor/band_1280x200" + suffix).c_str(), RunCompositor, workers, pinned,
                                   kBandTop)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  qv::RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
