// The rows of command 2's blits between CGs on a 1920 x 1080 picture, one
// core: the source drawn over a destination with its own alpha (at full
// opacity, with an opacity, with the destination's opacity), the crossfade
// and the two comparison masks, beside a memory copy of the same rows (the
// floor: every blit reads and writes at least that much). The masks' SSE2
// rows are set beside their scalar references. After the runs it prints
// each figure against the copy, and PASS or FALLS SHORT for the targets
// (pin it with taskset: `taskset -c 3 blits_bench --benchmark_repetitions=9`):
//   - each comparison mask takes at most 2 times the memory copy.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "bench/bench_report.h"
#include "cg/blit_mask_rows.h"
#include "pixels/pixel_primitives.h"

namespace qv {
namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;
constexpr double kPixels = double{kWidth} * kHeight;
constexpr ptrdiff_t kRowBytes = ptrdiff_t{kWidth} * 4;
constexpr double kMaskTimesCopyAllowed = 2.0;

// Random pixels; the destination equals the source in about half its
// pixels, as the masks meet it.
struct Pictures {
  Pictures() : source(static_cast<size_t>(kRowBytes) * kHeight), destination(source.size()), other(source.size()) {
    std::mt19937 random(7);
    for (size_t i = 0; i < source.size(); ++i) {
      source[i] = static_cast<uint8_t>(random());
      other[i] = static_cast<uint8_t>(random());
    }
    for (size_t i = 0; i < source.size(); i += 4) {
      std::memcpy(&destination[i], random() % 2 ? &source[i] : &other[i], 4);
    }
  }
  std::vector<uint8_t> source, destination, other;
};

using Row = std::function<void(uint8_t* destination, const uint8_t* source, const uint8_t* other)>;

// Every row of the picture through `row`; the destination is put back
// outside the timing so that each run starts from the same pixels.
void RunRows(benchmark::State& state, const Row& row) {
  Pictures pictures;
  std::vector<uint8_t> destination = pictures.destination;
  for (auto _ : state) {
    for (int32_t y = 0; y < kHeight; ++y) {
      const size_t at = static_cast<size_t>(y) * kRowBytes;
      row(destination.data() + at, pictures.source.data() + at, pictures.other.data() + at);
    }
    benchmark::ClobberMemory();
    state.PauseTiming();
    destination = pictures.destination;
    state.ResumeTiming();
  }
  state.counters["Mpx/s"] = benchmark::Counter(kPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

const PixelPrimitiveTable& Primitives() { return PixelPrimitives(PrimitiveSet::kSse); }

struct Case {
  const char* name;
  Row row;
  bool mask;  // held to the mask target
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"copy_floor", [](uint8_t* d, const uint8_t* s, const uint8_t*) { Primitives().copy(d, s, kRowBytes); }, false},
      {"blit_over_alpha",
       [](uint8_t* d, const uint8_t* s, const uint8_t*) { Primitives().over_alpha(d, s, kRowBytes); }, false},
      {"blit_over_alpha_opacity",
       [](uint8_t* d, const uint8_t* s, const uint8_t*) { Primitives().over_alpha_opacity(d, s, 160, kRowBytes); },
       false},
      {"blend_blit_scaled_alpha",
       [](uint8_t* d, const uint8_t* s, const uint8_t*) { Primitives().over_scaled_alpha(d, s, 200, kRowBytes); },
       false},
      {"blend_blit_scaled_alpha_opacity",
       [](uint8_t* d, const uint8_t* s, const uint8_t*) {
         Primitives().over_scaled_alpha_opacity(d, s, 200, 160, kRowBytes);
       },
       false},
      {"crossfade",
       [](uint8_t* d, const uint8_t* s, const uint8_t* o) { Primitives().crossfade(d, s, o, 100, kRowBytes); }, false},
      {"diff_mask", [](uint8_t* d, const uint8_t* s, const uint8_t*) { DiffMaskRow(d, s, kWidth); }, true},
      {"diff_mask_scalar", [](uint8_t* d, const uint8_t* s, const uint8_t*) { DiffMaskRowReference(d, s, kWidth); },
       false},
      {"same_mask", [](uint8_t* d, const uint8_t* s, const uint8_t*) { SameMaskRow(d, s, kWidth); }, true},
      {"same_mask_scalar", [](uint8_t* d, const uint8_t* s, const uint8_t*) { SameMaskRowReference(d, s, kWidth); },
       false},
  };
  return cases;
}

void Report(const bench::RecordingReporter& runs) {
  std::printf("\n==== Command 2's blit rows (1920 x 1080, one core), beside a memory copy ====\n");
  const std::optional<double> copy = runs.CpuSeconds("copy_floor");
  if (!copy) return;
  for (const Case& c : Cases()) {
    const std::optional<double> seconds = runs.CpuSeconds(c.name);
    if (!seconds) continue;
    const double times = *seconds / *copy;
    std::printf("  %-32s %6.0f Mpx/s  %5.2f x the copy", c.name, kPixels / *seconds / 1e6, times);
    if (c.mask)
      std::printf("  (target at most %.1f x)  %s", kMaskTimesCopyAllowed,
                  bench::Verdict(times <= kMaskTimesCopyAllowed));
    std::printf("\n");
  }
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  using namespace qv;
  for (const Case& c : Cases()) {
    benchmark::RegisterBenchmark(c.name, [&c](benchmark::State& state) {
      RunRows(state, c.row);
    })->Unit(benchmark::kMillisecond);
  }
  return bench::RunAndReport(argc, argv, Report);
}
