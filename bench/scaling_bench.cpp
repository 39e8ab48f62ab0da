// Frame scaling: a 1280 x 720 frame to 1920 x 1080, bilinear on one and
// four workers, beside pixman's bilinear scaling of the same frame.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "pixels/frame_scaling.h"
#include "pixels/worker_pool.h"

namespace qv {
namespace {

// Times the engine's frame scalers and pixman on one enlargement, 1.5 times in each direction.
// Each benchmark makes a pseudo-random source and a destination and describes the work once before
// its loop, so the loop holds little but the scaling call. The threaded scalers share RunPooled,
// which takes the scaler as a function pointer; the single-threaded ones have loops of their own.
// They all report target pixels as items, which makes their rates comparable.
constexpr int32_t kSourceWidth = 1280, kSourceHeight = 720;
constexpr int32_t kTargetWidth = 1920, kTargetHeight = 1080;

// Memory from std::aligned_alloc has to go back through std::free; unique_ptr's default deleter
// would call delete.
struct AlignedFree {
  void operator()(uint8_t* p) const { std::free(p); }
};
using Pixels = std::unique_ptr<uint8_t, AlignedFree>;

// A pixel buffer as the engine allocates them: 16-byte aligned, with the
// spare row and pixel.
Pixels MakePixels(int32_t width, int32_t height) {
  // Rounded up because aligned_alloc wants a size that is a multiple of the alignment: 1280 x 720
  // needs 5120 * 721 + 4 = 3691524 bytes and gets 3691536.
  const size_t size = (size_t(width) * 4 * (height + 1) + 4 + 15) / 16 * 16;
  return Pixels(static_cast<uint8_t*>(std::aligned_alloc(16, size)));
}

Pixels MakeFrame() {
  Pixels frame = MakePixels(kSourceWidth, kSourceHeight);
  // The fixed seed gives every benchmark the same frame.
  uint32_t state = 12345;
  for (size_t i = 0; i < size_t(kSourceWidth) * kSourceHeight * 4; ++i) {
    state = state * 1103515245 + 12345;
    // The low bits of such a generator repeat after short periods, so the byte comes from bits 16
    // to 23.
    frame.get()[i] = uint8_t(state >> 16);
  }
  return frame;
}

ScaleRequest FullFrame(uint8_t* destination, const uint8_t* source, bool hundredths) {
  // With hundredths the last source pixel is passed as 127900, 71900 and the target as 192000 x
  // 108000, while the source's width and height stay in whole pixels.
  const int32_t scale = hundredths ? 100 : 1;
  return {destination,
          source,
          0,
          0,
          (kSourceWidth - 1) * scale,
          (kSourceHeight - 1) * scale,
          kSourceWidth,
          kSourceHeight,
          kTargetWidth * scale,
          kTargetHeight * scale};
}

void SetPixelsProcessed(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * int64_t{kTargetWidth} * kTargetHeight);
}

using PooledScaler = bool (*)(WorkerPool&, const ScaleRequest&);

void RunPooled(benchmark::State& state, PooledScaler scale, bool hundredths) {
  const int workers = int(state.range(0));
  WorkerPool pool;
  // Started ahead of the loop, so that creating the workers is not timed.
  pool.Start(workers, ProcessorsForWorkers(workers));
  Pixels source = MakeFrame(), destination = MakePixels(kTargetWidth, kTargetHeight);
  const ScaleRequest request = FullFrame(destination.get(), source.get(), hundredths);
  for (auto _ : state) {
    scale(pool, request);
    benchmark::DoNotOptimize(destination.get());
  }
  SetPixelsProcessed(state);
}

void BM_ScaleBilinearThreaded(benchmark::State& state) { RunPooled(state, ScaleBilinearThreaded, true); }
void BM_ScaleNearestThreaded(benchmark::State& state) { RunPooled(state, ScaleNearestThreaded, false); }
void BM_ResizeSupersampledThreaded(benchmark::State& state) { RunPooled(state, ResizeSupersampledThreaded, true); }
// Real time, because the calling thread's processor time would leave out what the workers do.
BENCHMARK(BM_ScaleBilinearThreaded)->Arg(1)->Arg(4)->ArgName("workers")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ScaleNearestThreaded)->Arg(1)->Arg(4)->ArgName("workers")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ResizeSupersampledThreaded)
    ->Arg(1)
    ->Arg(4)
    ->ArgName("workers")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// ScaleBilinear, on the calling thread.
void BM_ScaleBilinear(benchmark::State& state) {
  Pixels source = MakeFrame(), destination = MakePixels(kTargetWidth, kTargetHeight);
  const ScaleRequest request = FullFrame(destination.get(), source.get(), true);
  for (auto _ : state) {
    ScaleBilinear(request);
    benchmark::DoNotOptimize(destination.get());
  }
  SetPixelsProcessed(state);
}
BENCHMARK(BM_ScaleBilinear)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The yardstick: pixman's bilinear filter, single-threaded.
void BM_PixmanBilinear(benchmark::State& state) {
  Pixels source = MakeFrame(), destination = MakePixels(kTargetWidth, kTargetHeight);
  // The image borrows the pixels, so the buffers must outlive it. Strides are in bytes.
  pixman_image_t* from = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSourceWidth, kSourceHeight,
                                                  reinterpret_cast<uint32_t*>(source.get()), kSourceWidth * 4);
  pixman_image_t* to = pixman_image_create_bits(PIXMAN_a8r8g8b8, kTargetWidth, kTargetHeight,
                                                reinterpret_cast<uint32_t*>(destination.get()), kTargetWidth * 4);
  pixman_transform_t transform;
  // pixman's transform leads from target to source coordinates, hence 1280 / 1920 = 0.667 and not
  // 1.5.
  pixman_transform_init_scale(&transform, pixman_double_to_fixed(double(kSourceWidth) / kTargetWidth),
                              pixman_double_to_fixed(double(kSourceHeight) / kTargetHeight));
  pixman_image_set_transform(from, &transform);
  pixman_image_set_filter(from, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  // Samples past the border repeat the edge pixel instead of blending with transparent black.
  pixman_image_set_repeat(from, PIXMAN_REPEAT_PAD);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, kTargetWidth, kTargetHeight);
    benchmark::DoNotOptimize(destination.get());
  }
  pixman_image_unref(from);
  pixman_image_unref(to);
  SetPixelsProcessed(state);
}
BENCHMARK(BM_PixmanBilinear)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
