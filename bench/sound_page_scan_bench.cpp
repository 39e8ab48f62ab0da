// The check of an Ogg sound file's pages for a single stream: a real file
// beside files of nothing but false page headers (the capture pattern
// every eight bytes, each candidate claiming a page of some 15 KB), whose
// scan must stay linear in the file. The bytes checksummed per file byte
// are reported beside the time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/sound/ogg_source.h"

namespace qv {
namespace {

std::vector<uint8_t> RealFile() {
  const char* folder = std::getenv("QV_TESTDATA_DIR");
  std::ifstream in(std::string(folder != nullptr ? folder : "") + "/sounds/alarm-clock-elapsed.oga", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> FalsePages(size_t bytes) {
  static const uint8_t kPattern[] = {'O', 'g', 'g', 'S', 0, 0xFF, 0xFF, 0xFF};
  std::vector<uint8_t> image(bytes);
  for (size_t i = 0; i < bytes; ++i) image[i] = kPattern[i % sizeof kPattern];
  return image;
}

void Scan(benchmark::State& state, const std::vector<uint8_t>& image) {
  uint64_t checked = 0;
  for (auto _ : state) {
    const OggStreamScan scan = ScanOggStreams(image);
    checked = scan.checked_bytes;
    benchmark::DoNotOptimize(scan);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.size()));
  state.counters["checked_per_byte"] = image.empty() ? 0.0 : static_cast<double>(checked) / image.size();
}

void BM_RealFile(benchmark::State& state) {
  static const std::vector<uint8_t> image = RealFile();
  if (image.empty()) {
    state.SkipWithError("QV_TESTDATA_DIR has no sounds/alarm-clock-elapsed.oga");
    return;
  }
  Scan(state, image);
}

void BM_FalsePages(benchmark::State& state) {
  const std::vector<uint8_t> image = FalsePages(static_cast<size_t>(state.range(0)) << 20);
  Scan(state, image);
}

BENCHMARK(BM_RealFile)->Name("ogg_page_scan_real_file")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FalsePages)->Name("ogg_page_scan_false_pages_mb")->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
