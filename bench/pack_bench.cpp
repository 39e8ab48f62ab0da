// The pack index at start-up: 200000 entries (the most the engine accepts)
// read, checked for duplicates and sorted; then name lookups in it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "companion/library_loader.h"
#include "core/engine.h"
#include "core/pack_index.h"
#include "platform/platform.h"
#include "platform/selector/platform_selector.h"
#include "tools/pack_writer.h"

namespace qv {
namespace {

// A headless engine whose program folder holds one pack of `count` small
// stored entries named "data\file<i>.bin".
struct PackBench {
  // Declared before the engine, which is built from a reference to it. Members are destroyed in
  // reverse order, so the engine goes first.
  std::unique_ptr<platform::Platform> platform = platform::CreatePlatform({});
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(*platform);
  std::string folder;

  explicit PackBench(size_t count) {
    // mkdtemp writes the chosen name over the six X characters, so the pattern has to be a
    // writable array and not a string literal.
    char pattern[] = "/tmp/qv-pack-bench-XXXXXX";
    folder = mkdtemp(pattern);
    platform->files->SetCurrentFolder(folder);
    BindCompanionLibraries(*engine, companion::BuiltinLibraryLoader());
    std::vector<tools::PackInput> files(count);
    for (size_t i = 0; i < count; ++i) {
      files[i].name = "data\\file" + std::to_string(i) + ".bin";
      // One byte per file, the low eight bits of its number: file 255 holds 255 and file 256 holds
      // 0 again.
      files[i].data = {static_cast<uint8_t>(i)};
      files[i].compress = false;
      files[i].repair = false;
    }
    const std::vector<uint8_t> pack = tools::WritePack(files).bytes;
    std::ofstream(folder + "/game.qpf", std::ios::binary)
        .write(reinterpret_cast<const char*>(pack.data()), static_cast<std::streamsize>(pack.size()));
  }
  ~PackBench() { std::filesystem::remove_all(folder); }
};

void BM_BuildPackIndex(benchmark::State& state) {
  // The pack is generated and written before the timed loop, so that cost stays out of the result.
  PackBench bench(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    if (BuildPackIndex(*bench.engine) != 0) state.SkipWithError("the index was refused");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildPackIndex)->Arg(kMaxPackEntries)->Unit(benchmark::kMillisecond);

void BM_FindAndReadPackEntry(benchmark::State& state) {
  PackBench bench(kMaxPackEntries);
  BuildPackIndex(*bench.engine);
  size_t i = 0;
  for (auto _ : state) {
    // 7919 shares no factor with 200000, so the lookups jump about the index yet reach each entry
    // once before one repeats: file0, file7919, file15838, and at i = 26 the product 205894 wraps
    // to file5894.
    const std::string name = "data\\file" + std::to_string((i++ * 7919) % kMaxPackEntries) + ".bin";
    FileLocation location;
    benchmark::DoNotOptimize(ReadWholeFile(*bench.engine, location, name, false, true));
  }
}
BENCHMARK(BM_FindAndReadPackEntry)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
