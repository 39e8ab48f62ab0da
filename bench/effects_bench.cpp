// The pixel effects of command 2 on a 1920 x 1080 CG, one core: the blurs
// at radii 1, 4 and 16 and the per-pixel colour effects. After the runs it
// prints each target with PASS or FALLS SHORT, from the median processor
// time when --benchmark_repetitions asks for several runs (pin it with
// taskset: `taskset -c 3 effects_bench --benchmark_repetitions=9`):
//   - each running-sum box blur takes the same time (within 20 %) at
//     every radius;
//   - each per-pixel colour effect does at least 500 megapixels per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "cg/pixel_effects.h"

namespace qv {
namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;
constexpr double kPixels = double{kWidth} * kHeight;
constexpr int kRadii[] = {1, 4, 16};
constexpr double kColourTargetMpxPerSecond = 500;
constexpr double kRadiusSpreadAllowed = 1.2;

struct Picture {
  Picture() : bytes(static_cast<size_t>(kWidth) * kHeight * 4) {
    std::mt19937 random(42);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  }
  std::vector<uint8_t> bytes;
};

EffectArgs WholePicture(Picture& source, uint8_t* output, uint32_t p1, bool transparent) {
  EffectArgs args;
  args.output = output;
  args.source = source.bytes.data();
  args.right = kWidth - 1, args.bottom = kHeight - 1;
  args.width = args.rect_width = kWidth;
  args.height = args.rect_height = kHeight;
  args.p1 = p1;
  args.source_has_transparency = transparent;
  return args;
}

void RunEffect(benchmark::State& state, int32_t code, uint32_t p1, bool transparent) {
  Picture source;
  std::vector<uint8_t> output(source.bytes.size());
  // Threshold works in place on the source.
  const EffectArgs args = WholePicture(source, EffectWorksInPlace(code) ? nullptr : output.data(), p1, transparent);
  const EffectKernel kernel = FindEffectKernel(code);
  for (auto _ : state) {
    kernel(args);
    benchmark::ClobberMemory();
  }
  state.counters["Mpx/s"] = benchmark::Counter(kPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

struct BlurCase {
  const char* name;
  int32_t code;
  bool transparent;
  bool running_sums;  // held to the radius target
};
constexpr BlurCase kBlurs[] = {
    {"blur2_opaque", 2, false, true}, {"blur2_weighted", 2, true, false},  {"box3_horizontal", 3, true, true},
    {"box5", 5, false, true},         {"box5_transparent", 5, true, true}, {"shadow6_weighted", 6, true, false},
    {"shadow7_box", 7, true, true},
};

struct ColourCase {
  const char* name;
  int32_t code;
  uint32_t p1;
};
constexpr ColourCase kColours[] = {
    {"brightness1", 1, 200},   {"tone12", 12, 0x40C0A0},        {"threshold19", 19, 100}, {"negative28", 28, 1},
    {"saturation30", 30, 200}, {"saturation30_greyer", 30, 64}, {"sepia39", 39, 0},
};

std::string BlurName(const BlurCase& blur, int radius) {
  return std::string(blur.name) + "/r" + std::to_string(radius);
}

// Processor time per run of a benchmark: the median of its repetitions, or
// the fastest one.
using TimeOf = std::optional<double> (bench::RecordingReporter::*)(const std::string&) const;

// The slowest over the fastest time of a blur at radii 1, 4 and 16, or 0
// when one of them did not run.
double RadiusSpread(const bench::RecordingReporter& runs, TimeOf time_of, const BlurCase& blur) {
  double fastest = 0, slowest = 0;
  for (int radius : kRadii) {
    const std::optional<double> seconds = (runs.*time_of)(BlurName(blur, radius));
    if (!seconds) return 0;
    fastest = fastest == 0 ? *seconds : std::min(fastest, *seconds);
    slowest = std::max(slowest, *seconds);
  }
  return slowest / fastest;
}

void Report(const bench::RecordingReporter& runs) {
  std::printf("\n==== The pixel effects' targets (1920 x 1080, one core) ====\n");
  for (const BlurCase& blur : kBlurs) {
    if (!blur.running_sums) continue;
    const double spread = RadiusSpread(runs, &bench::RecordingReporter::CpuSeconds, blur);
    if (spread == 0) continue;
    std::printf(
        "  %-18s same time at radii 1, 4, 16 (within 20 %%): slowest/fastest %.3f  %s"
        "  (fastest repetitions: %.3f)\n",
        blur.name, spread, bench::Verdict(spread <= kRadiusSpreadAllowed),
        RadiusSpread(runs, &bench::RecordingReporter::FastestCpuSeconds, blur));
  }
  for (const ColourCase& colour : kColours) {
    const std::optional<double> seconds = runs.CpuSeconds(colour.name);
    if (!seconds) continue;
    const double rate = kPixels / *seconds / 1e6;
    std::printf("  %-18s at least %.0f Mpx/s: %.0f Mpx/s  %s\n", colour.name, kColourTargetMpxPerSecond, rate,
                bench::Verdict(rate >= kColourTargetMpxPerSecond));
  }
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  using namespace qv;
  for (const BlurCase& blur : kBlurs)
    for (int radius : kRadii)
      benchmark::RegisterBenchmark(BlurName(blur, radius).c_str(),
                                   [blur, radius](benchmark::State& state) {
                                     RunEffect(state, blur.code, static_cast<uint32_t>(radius), blur.transparent);
                                   })
          ->Unit(benchmark::kMillisecond);
  for (const ColourCase& colour : kColours)
    benchmark::RegisterBenchmark(colour.name,
                                 [colour](benchmark::State& state) { RunEffect(state, colour.code, colour.p1, true); })
        ->Unit(benchmark::kMillisecond);
  return bench::RunAndReport(argc, argv, Report);
}
