// A whole GPU frame of the main window at 1280 x 720: ten full-frame
// textured layers (normal mode, opacity 200, cut into 512 x 256 tiles)
// drawn by the software 3D device and read back into the capture layer,
// beside the processor composing the same ten layers as ordinary CGs with
// one worker. Figures are layer pixels per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench/bench_report.h"
#include "cg/cg_record.h"
#include "cg/gpu/gpu_renderer.h"
#include "cg/gpu/layer_textures.h"
#include "core/engine.h"
#include "core/object_roots.h"
#include "core/object_tree.h"
#include "engine/layers.h"
#include "engine/startup.h"
#include "platform/platform.h"
#include "platform/selector/platform_selector.h"
#include "render/compositor.h"

namespace qv {
namespace {

constexpr int32_t kWidth = 1280, kHeight = 720;
constexpr int kLayers = 10;
constexpr int kRepetitions = 5;
constexpr int16_t kOpacity = 200;

void FillRandom(uint8_t* p, size_t n, uint64_t seed) {
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (size_t i = 0; i + 8 <= n; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(p + i, &x, 8);
  }
}

// A headless engine with ten full-frame layers below "W0" and a capture
// layer; `gpu`: the layers are textured and the renderer runs.
struct FrameEngine {
  std::unique_ptr<platform::Platform> platform = platform::CreatePlatform({});
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(*platform);

  explicit FrameEngine(bool gpu) {
    WindowRecord& window = engine->windows.windows[0];
    window.width = kWidth;
    window.height = kHeight;
    window.visible = 1;
    InstallEngineLayers(*engine);
    InitEngineTables(*engine);
    InitPixelPrimitives(engine->render, DetectCpuFeatures(), true, true);
    if (!CreateRootObjects(*engine) || !AttachLayerRootRecords(*engine)) std::abort();
    engine->core.settings.texture_tile_max_width = 512;
    engine->core.settings.texture_tile_max_height = 256;
    if (gpu) {
      engine->render.mode.gpu_drawing.store(1);
      if (!StartGpuRenderer(*engine) || engine->render.mode.gpu_drawing.load() == 0) std::abort();
    }
    for (int i = 0; i <= kLayers; ++i) {
      const bool capture = i == kLayers;
      ObjectNode* node = CreateObjectAtPath(*engine, engine->core.objects.cg, "W0/layer" + std::to_string(i), false, i);
      CgRecord* record = AttachNewCgRecord(*engine, node);
      if (record == nullptr) std::abort();
      CgSetPixels(*record, CgAllocPixels(*engine, kWidth, kHeight, "bench"), kWidth, kHeight);
      if (record->pixels == nullptr) std::abort();
      record->has_transparency = 1;
      if (capture) {
        engine->cg->capture_layer = node;
        if (gpu) continue;
        record->visible = 0;  // the processor's frame has no GPU layers to show
        continue;
      }
      FillRandom(record->pixels, size_t{kWidth} * kHeight * 4, 100 + static_cast<uint64_t>(i));
      record->opacity = kOpacity;
      if (gpu) {
        record->kind = CgKind::kTextured;
        if (UploadLayerTextures(*engine, *record, 512, 256) != 0) std::abort();
      }
    }
    engine->worker_pool.Start(1);
  }
  ~FrameEngine() { StopGpuRenderer(*engine); }

  void Frame() {
    CgRecord& root = *CgRecordOf(engine->windows.windows[0].shown_group);
    root.changed = 1;
    root.rect_valid = 1;
    root.whole_area = 1;
    root.dirty_rect = WholeImageRect(root);
    engine->cg->layers_changed.store(1);
    ++engine->frame.frame_counter;
    if (RenderWindow(*engine, 0) != 0) std::abort();
  }
};

void BM_Frame(benchmark::State& state, bool gpu) {
  FrameEngine scene(gpu);
  for (auto _ : state) scene.Frame();
  state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kLayers * kWidth * kHeight / 1e6,
                                               benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_Frame, gpu, true)->Name("frame_720p_10_layers_gpu")
    ->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->UseRealTime();
BENCHMARK_CAPTURE(BM_Frame, processor, false)->Name("frame_720p_10_layers_processor")
    ->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->UseRealTime();

void Report(const bench::RecordingReporter& runs) {
  bench::PrintHeading("A 720p frame of ten layers, medians (layer Mpx/s)");
  const auto gpu = runs.Counter("frame_720p_10_layers_gpu", "Mpx/s");
  const auto processor = runs.Counter("frame_720p_10_layers_processor", "Mpx/s");
  // The frame should keep the device's own fill target for a layer (221
  // Mpx/s: a 720p layer in a quarter of a 60 Hz frame) with the read-back
  // and the capture layer's composition on top.
  bench::PrintCheck("GPU frame (device, read-back, capture composed)", gpu, "Mpx/s", 221.0, true,
                    "the device's fill target");
  bench::PrintCheck("processor frame (compositor, one worker)", processor, "Mpx/s", 0, true);
  if (const auto ratio = bench::Ratio(gpu, processor)) std::printf("  GPU / processor: %.2f\n", *ratio);
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) { return qv::bench::RunAndReport(argc, argv, qv::Report); }
