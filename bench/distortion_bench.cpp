// Command 2's rotation kernels and distortion effects on a 1280 x 720 CG,
// one core, beside the floor of copying the picture once in the same run.
// After the runs it prints each one's rate and its cost in picture copies,
// from the median processor time when --benchmark_repetitions asks for
// several runs (pin it: `taskset -c 3 distortion_bench
// --benchmark_repetitions=9`). Target: each kernel turns or distorts a
// 720p CG within a quarter of a 60 Hz frame (4.17 ms), so that a script can
// animate one every frame. Scatter is not held to it: it must draw one
// number from the C library's rand() for every 2 x 2 block of every pass,
// so it is shown beside the time of those calls alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "cg/pixel_effects.h"
#include "cg/rotate_kernels.h"
#include "pixels/pixel_primitives.h"

namespace qv {
namespace {

constexpr int32_t kWidth = 1280, kHeight = 720;
constexpr double kPixels = double{kWidth} * kHeight;
constexpr double kFrameQuarterMs = 1000.0 / 60 / 4;

std::vector<uint8_t> RandomPicture() {
  std::vector<uint8_t> bytes(static_cast<size_t>(kWidth) * kHeight * 4);
  std::mt19937 random(42);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

void Rate(benchmark::State& state) {
  state.counters["Mpx/s"] = benchmark::Counter(kPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void RunCopy(benchmark::State& state) {
  const std::vector<uint8_t> source = RandomPicture();
  std::vector<uint8_t> output(source.size());
  for (auto _ : state) {
    std::memcpy(output.data(), source.data(), source.size());
    benchmark::ClobberMemory();
  }
  Rate(state);
}

struct RotationCase {
  const char* name;
  RotateKernel kernel;
  int32_t angle;
  bool held;  // held to the frame target
};
const RotationCase kRotations[] = {
    {"rotate_nearest/30", RotateNearest, 30, true},    {"rotate_nearest/90", RotateNearest, 90, true},
    {"rotate_nearest/180", RotateNearest, 180, true},  {"rotate_span/30", RotateNearestSpan, 30, true},
    {"rotate_bilinear/30", RotateBilinear, 30, true},  {"rotate_bilinear/135", RotateBilinear, 135, true},
};

void RunRotation(benchmark::State& state, const RotationCase& rotation) {
  const std::vector<uint8_t> source = RandomPicture();
  std::vector<uint8_t> output(source.size());
  const ByteFillRoutine fill = PixelPrimitives(PrimitiveSet::kSse).byte_fill;
  for (auto _ : state) {
    rotation.kernel(output.data(), source.data(), kWidth, kHeight, kWidth, kHeight, rotation.angle, fill);
    benchmark::ClobberMemory();
  }
  Rate(state);
}

struct EffectCase {
  const char* name;
  int32_t code;
  uint32_t p1, p2;
  int32_t mode;
  bool held;  // held to the frame target
};
constexpr EffectCase kEffects[] = {
    {"mirror11", kEffectMirror, 1, 0, 0, true},        {"flip38", kEffectFlip, 1, 0, 0, true},
    {"wave21_rows", kEffectWaveRows, 12, 30, 1, true}, {"wave22_columns", kEffectWaveColumns, 12, 30, 2, true},
    {"wave23_both", kEffectWaveBoth, 12, 30, 3, true}, {"scatter10/8", kEffectScatter, 8, 0, 0, false},
    {"scatter10/256", kEffectScatter, 256, 0, 0, false}, {"mosaic20/8", kEffectMosaic, 8, 0, 0, true},
    {"swirl40", kEffectSwirl, 900, 0, 0, true},
};

// The kernel arguments for the whole picture.
EffectArgs WholePicture(std::vector<uint8_t>& source, std::vector<uint8_t>& output, uint32_t p1) {
  EffectArgs args;
  args.output = output.data();
  args.source = source.data();
  args.right = kWidth - 1, args.bottom = kHeight - 1;
  args.width = args.rect_width = kWidth;
  args.height = args.rect_height = kHeight;
  args.p1 = p1;
  return args;
}

void RunEffect(benchmark::State& state, const EffectCase& effect) {
  std::vector<uint8_t> source = RandomPicture();
  std::vector<uint8_t> output(source.size());
  SwirlDistanceCache cache;  // kept between runs, as the engine keeps it
  EffectArgs args = WholePicture(source, output, effect.p1);
  args.p2 = effect.p2, args.mode = effect.mode;
  args.swirl_cache = &cache;
  const EffectKernel kernel = FindEffectKernel(effect.code);
  for (auto _ : state) {
    kernel(args);
    benchmark::ClobberMemory();
  }
  Rate(state);
}

int g_draws = 0;
int CountDraw() { return ++g_draws, 0; }

// The rand() calls of a scatter of strength 8 over the whole picture,
// without the scatter.
void RunRandOfScatter(benchmark::State& state) {
  std::vector<uint8_t> source = RandomPicture(), output(source.size());
  EffectArgs args = WholePicture(source, output, 8);
  args.random = CountDraw;
  g_draws = 0;
  EffectScatter(args);
  const int draws = g_draws;
  for (auto _ : state) {
    int sum = 0;
    for (int i = 0; i < draws; ++i) sum += std::rand();
    benchmark::DoNotOptimize(sum);
  }
  state.counters["draws"] = draws;
}

void Report(const bench::RecordingReporter& runs) {
  std::printf("\n==== Rotation and distortions (1280 x 720, one core) ====\n");
  const std::optional<double> copy = runs.CpuSeconds("copy");
  const auto line = [&](const std::string& name, bool held) {
    const std::optional<double> seconds = runs.CpuSeconds(name);
    if (!seconds) return;
    char yardstick[96];
    std::snprintf(yardstick, sizeof yardstick, "%.0f Mpx/s, %.1f picture copies", kPixels / *seconds / 1e6,
                  bench::Ratio(seconds, copy).value_or(0));
    if (held) {
      bench::PrintCheck(name, *seconds * 1e3, "ms", kFrameQuarterMs, false, yardstick);
    } else {
      std::printf("  %-58s %9.3f ms     (not held: one rand() per block and pass)  %s\n", name.c_str(),
                  *seconds * 1e3, yardstick);
    }
  };
  for (const RotationCase& rotation : kRotations) line(rotation.name, rotation.held);
  for (const EffectCase& effect : kEffects) line(effect.name, effect.held);
  if (const std::optional<double> draws = runs.CpuSeconds("rand_of_scatter10/8")) {
    std::printf("  %-58s %9.3f ms     (the C library's generator alone)\n", "rand() calls of scatter10/8",
                *draws * 1e3);
  }
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  using namespace qv;
  benchmark::RegisterBenchmark("copy", RunCopy)->Unit(benchmark::kMillisecond);
  for (const RotationCase& rotation : kRotations)
    benchmark::RegisterBenchmark(rotation.name, [&rotation](benchmark::State& state) { RunRotation(state, rotation); })
        ->Unit(benchmark::kMillisecond);
  for (const EffectCase& effect : kEffects)
    benchmark::RegisterBenchmark(effect.name, [&effect](benchmark::State& state) { RunEffect(state, effect); })
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("rand_of_scatter10/8", RunRandOfScatter)->Unit(benchmark::kMillisecond);
  return bench::RunAndReport(argc, argv, Report);
}
