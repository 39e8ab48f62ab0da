// The copy of a presented frame into the headless window's client (the
// alpha byte set opaque on the way) beside a plain memory copy of the same
// rows, from the caches (a 320 x 240 frame) and from memory (1920 x 1080).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "platform/window_geometry.h"

namespace qv {
namespace {

constexpr int kRepetitions = 9;

struct Frame {
  int width, height;
};
// The benchmark argument is an index into this table, and Report labels its results by the same
// index, so a change of order or length here needs the same change there.
constexpr Frame kFrames[] = {{320, 240}, {1920, 1080}};

// The choice is made at compile time, so both copies share one set-up and the timed loop holds no
// branch between them.
template <bool Opaque>
void BM_CopyFrame(benchmark::State& state) {
  const Frame frame = kFrames[state.range(0)];
  const ptrdiff_t stride = ptrdiff_t{frame.width} * 4;
  // The source's alpha bytes start as 0x5A, which is not opaque. The destination is filled with
  // zeros, so its memory has been written once before timing starts.
  std::vector<uint8_t> source(static_cast<size_t>(stride) * frame.height, 0x5A), dest(source.size());
  for (auto _ : state) {
    if constexpr (Opaque) {
      platform::CopyPixelsOpaque(source.data(), stride, dest.data(), stride, frame.width, frame.height);
    } else {
      for (int y = 0; y < frame.height; ++y) std::memcpy(dest.data() + y * stride, source.data() + y * stride, stride);
    }
    benchmark::DoNotOptimize(dest.data());
    // Makes the compiler assume the written pixels are read, so it cannot drop a copy whose result
    // nothing uses.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * stride * frame.height);
}
BENCHMARK(BM_CopyFrame<true>)->Name("opaque_copy")->Arg(0)->Arg(1)->Repetitions(kRepetitions)->UseRealTime();
BENCHMARK(BM_CopyFrame<false>)->Name("memory_copy")->Arg(0)->Arg(1)->Repetitions(kRepetitions)->UseRealTime();

void Report(const bench::RecordingReporter& runs) {
  bench::PrintHeading("The presented frame's opaque copy over a memory copy of its rows, same run, medians");
  const char* where[] = {"320 x 240, in the caches", "1920 x 1080, from memory"};
  for (int i = 0; i < 2; ++i) {
    // Gives "/0" or "/1", the part of a run's name that comes from its Arg.
    const std::string arg = std::string("/").append(std::to_string(i));
    const std::optional<double> ours = runs.Milliseconds("opaque_copy" + arg);
    const std::optional<double> copy = runs.Milliseconds("memory_copy" + arg);
    char yardstick[96] = "";
    if (ours && copy) std::snprintf(yardstick, sizeof yardstick, "%.3f ms against %.3f ms", *ours, *copy);
    bench::PrintCheck(where[i], bench::Ratio(ours, copy), "x", 1.1, false, yardstick);
  }
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  return qv::bench::RunAndReport(argc, argv, qv::Report, true);
}
