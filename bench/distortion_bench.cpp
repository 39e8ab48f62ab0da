// Command 2's rotation kernels and distortion effects on a 1280 x 720 CG,
// one core, beside the floor of copying the picture once in the same run.
// After the runs it prints each one's rate and its cost in picture copies,
// from the median processor time when --benchmark_repetitions asks for
// several runs (pin it: `taskset -c 3 distortion_bench
// --benchmark_repetitions=9`). Targets: every rotation kernel at an angle
// that needs its spans costs at most 8 picture copies (the integer stepping
// stays memory-bound), the waves at most 20 (one cosine per column, one
// sine per row).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "cg/pixel_effects.h"
#include "cg/rotate_kernels.h"
#include "render/pixel_primitives.h"

namespace qv {
namespace {

constexpr int32_t kWidth = 1280, kHeight = 720;
constexpr double kPixels = double{kWidth} * kHeight;
constexpr double kRotationCopiesAllowed = 8;
constexpr double kWaveCopiesAllowed = 20;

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
  bool held;  // held to the rotation target
};
const RotationCase kRotations[] = {
    {"rotate_nearest/30", RotateNearest, 30, true},     {"rotate_nearest/90", RotateNearest, 90, true},
    {"rotate_nearest/180", RotateNearest, 180, false},  {"rotate_span/30", RotateNearestSpan, 30, true},
    {"rotate_bilinear/30", RotateBilinear, 30, true},   {"rotate_bilinear/135", RotateBilinear, 135, true},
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
  bool wave;
};
constexpr EffectCase kEffects[] = {
    {"mirror11", kEffectMirror, 1, 0, 0, false},     {"flip38", kEffectFlip, 1, 0, 0, false},
    {"wave21_rows", kEffectWaveRows, 12, 30, 1, true}, {"wave22_columns", kEffectWaveColumns, 12, 30, 2, true},
    {"wave23_both", kEffectWaveBoth, 12, 30, 3, true}, {"scatter10/8", kEffectScatter, 8, 0, 0, false},
    {"scatter10/256", kEffectScatter, 256, 0, 0, false}, {"mosaic20/8", kEffectMosaic, 8, 0, 0, false},
    {"swirl40", kEffectSwirl, 900, 0, 0, false},
};

void RunEffect(benchmark::State& state, const EffectCase& effect) {
  std::vector<uint8_t> source = RandomPicture();
  std::vector<uint8_t> output(source.size());
  SwirlDistanceCache cache;  // kept between runs, as the engine keeps it
  EffectArgs args;
  args.output = output.data();
  args.source = source.data();
  args.right = kWidth - 1, args.bottom = kHeight - 1;
  args.width = args.rect_width = kWidth;
  args.height = args.rect_height = kHeight;
  args.p1 = effect.p1, args.p2 = effect.p2, args.mode = effect.mode;
  args.swirl_cache = &cache;
  const EffectKernel kernel = FindEffectKernel(effect.code);
  for (auto _ : state) {
    kernel(args);
    benchmark::ClobberMemory();
  }
  Rate(state);
}

void Report(const bench::RecordingReporter& runs) {
  std::printf("\n==== Rotation and distortions (1280 x 720, one core), in picture copies ====\n");
  const std::optional<double> copy = runs.CpuSeconds("copy");
  const auto line = [&](const std::string& name, bool held, double allowed) {
    const std::optional<double> seconds = runs.CpuSeconds(name);
    if (!seconds) return;
    const std::string rate = std::to_string(static_cast<int>(kPixels / *seconds / 1e6)) + " Mpx/s";
    if (!held) {
      const std::optional<double> copies = bench::Ratio(seconds, copy);
      std::printf("  %-22s %s, %.2f copies\n", name.c_str(), rate.c_str(), copies.value_or(0));
      return;
    }
    bench::PrintCheck(name + " (" + rate + ")", bench::Ratio(seconds, copy), "copies", allowed, false);
  };
  for (const RotationCase& rotation : kRotations) line(rotation.name, rotation.held, kRotationCopiesAllowed);
  for (const EffectCase& effect : kEffects) line(effect.name, effect.wave, kWaveCopiesAllowed);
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
  return bench::RunAndReport(argc, argv, Report);
}
