// Megapixels per second of every blend kernel, per primitive set, on one
// core: over one 1280-pixel row in cache and over a 1280 x 720 area, row by
// row as the compositor calls them. pixman's OVER of a premultiplied source
// through a constant 200/255 mask over the same sizes is the yardstick. The
// closing report holds every cell of every kernel table to its floor: 200
// Mpx/s, and 1000 for add, subtract, multiply and screen.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "pixels/blend_kernels.h"
#include "pixels/render_state.h"

namespace qv {
namespace {

constexpr int kWidth = 1280;

struct Area {
  const char* name;
  int height;
};
constexpr Area kAreas[] = {{"span", 1}, {"area", 720}};

// Pixels from the engine's allocator (16-byte aligned, as its buffers are).
struct Pixels {
  // Allocated through the SSE primitives whichever set is being measured, so both sets work on
  // buffers from the same allocator. The destructor passes the block to std::free, so that
  // allocator must return memory free accepts.
  explicit Pixels(size_t count)
      : data(static_cast<uint8_t*>(AllocZeroed(PixelPrimitives(PrimitiveSet::kSse), count * 4))), size(count * 4) {
    if (data == nullptr) std::abort();
  }
  ~Pixels() { std::free(data); }
  // Owns the block; a copy would free it twice.
  Pixels(const Pixels&) = delete;
  Pixels& operator=(const Pixels&) = delete;
  uint8_t* data;
  size_t size;
};

// The generator's output is fixed by the C++ standard, so a given seed yields the same pixels in
// every run and for every kernel. Each draw supplies one pixel, lowest byte first.
void FillRandom(Pixels& p, uint32_t seed) {
  std::mt19937 random(seed);
  for (size_t i = 0; i < p.size; i += 4) {
    const uint32_t v = random();
    for (int c = 0; c < 4; ++c) p.data[i + c] = static_cast<uint8_t>(v >> (8 * c));
  }
}

// Call after the timing loop, when state.iterations() holds the final count. The library divides
// the total by the elapsed time: 1000 iterations of one row are 1.28 megapixels, which over 1 ms
// is 1280 Mpx/s.
void SetRate(benchmark::State& state, int height) {
  state.counters["Mpx/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * height / 1e6, benchmark::Counter::kIsRate);
}

// Selects the kernel table and the arguments RunKernel passes. The two mask forms do not receive
// the opacity in the call itself; it goes into BuildRuleWeights beforehand.
enum class Weighting { kOpaque, kSourceAlpha, kMask, kMaskAndSourceAlpha };

struct KernelCase {
  PrimitiveSet set;
  Weighting weighting;
  int mode;
  int opacity;
  int height;
};

void RunKernel(benchmark::State& state, KernelCase c) {
  RenderState render;
  CpuFeatureFlags cpu;
  // Clearing both SSE flags for kMmx is how the case asks for the other primitive set.
  cpu.sse = cpu.sse2 = c.set == PrimitiveSet::kSse;
  InitPixelPrimitives(render, cpu, true, true);
  InitBlendTables(render);
  constexpr int16_t kProgress = 128, kSoftness = 64;
  BuildRuleWeights(render.rule_weights, static_cast<int16_t>(c.opacity), kProgress, kSoftness);
  // Taken after the primitives, blend tables and rule weights have been set up in render. All of
  // this happens before the loop, so none of it is timed.
  const BlendInputs in = render.KernelInputs();

  const size_t count = static_cast<size_t>(kWidth) * c.height;
  Pixels dst(count), src(count), mask(count);
  FillRandom(dst, 1);
  FillRandom(src, 2);
  FillRandom(mask, 3);
  const auto mode = static_cast<uint8_t>(c.mode);
  const ptrdiff_t row = kWidth * 4;
  // The destination is not refilled between iterations: each one blends onto the result of the
  // last, and only the first sees the random pixels.
  for (auto _ : state) {
    for (int y = 0; y < c.height; ++y) {
      uint8_t* d = dst.data + y * row;
      const uint8_t* s = src.data + y * row;
      const uint8_t* m = mask.data + y * row;
      // The kernel is looked up again for every row, so the figures include the cost of that
      // lookup.
      switch (c.weighting) {
        case Weighting::kOpaque:
          OpaqueKernel(mode, c.opacity)(in, d, s, c.opacity, row);
          break;
        case Weighting::kSourceAlpha:
          SourceAlphaKernel(mode, c.opacity)(in, d, s, c.opacity, row);
          break;
        case Weighting::kMask:
          MaskKernel(mode, c.opacity)(in, d, s, m, kProgress, kSoftness, row);
          break;
        case Weighting::kMaskAndSourceAlpha:
          MaskAndSourceAlphaKernel(mode)(in, d, s, m, kProgress, kSoftness, row);
          break;
      }
    }
    // Makes the compiler treat the written pixels as observed, so that it cannot drop the stores.
    benchmark::ClobberMemory();
  }
  SetRate(state, c.height);
}

// OVER of a premultiplied a8r8g8b8 source through a solid 200/255 mask onto
// an a8r8g8b8 destination.
void RunPixman(benchmark::State& state, int height) {
  const size_t count = static_cast<size_t>(kWidth) * height;
  Pixels dst(count), src(count);
  FillRandom(dst, 1);
  FillRandom(src, 2);
  // Premultiply: no colour above its alpha.
  for (size_t i = 0; i < src.size; i += 4) {
    // Alpha is byte 3 and stays as it is, since c stops at 2. A colour of 200 with alpha 128
    // becomes 200 * 128 / 255 = 100. OVER adds the source to the scaled destination and relies on
    // this form.
    for (int c = 0; c < 3; ++c) src.data[i + c] = static_cast<uint8_t>(src.data[i + c] * src.data[i + 3] / 255);
  }
  const int stride = kWidth * 4;
  // The image refers to the pixels without copying them, so src and dst must outlive the unrefs
  // below. The stride is in bytes.
  pixman_image_t* source =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, height, reinterpret_cast<uint32_t*>(src.data), stride);
  pixman_image_t* target =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, height, reinterpret_cast<uint32_t*>(dst.data), stride);
  // pixman's colour channels have 16 bits. Multiplying by 257 repeats the byte, so 255 would
  // become 65535 and 200 becomes 51400, exactly 200/255 of full.
  const pixman_color_t alpha = {0, 0, 0, 200 * 257};
  pixman_image_t* mask = pixman_image_create_solid_fill(&alpha);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, source, mask, target, 0, 0, 0, 0, 0, 0, kWidth, height);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(mask);
  pixman_image_unref(target);
  pixman_image_unref(source);
  SetRate(state, height);
}

// Indexed by the same mode number that FloorOf casts to BlendMode, so the order must follow that
// enum, with a name for every number below kBlendModeCount.
const char* kModeNames[] = {"normal",     "add",         "subtract",     "multiply",    "divide",
                            "screen",     "lighten",     "darken",       "difference",  "exclusion",
                            "overlay",    "dodge",       "burn",         "linear_burn", "hard_light",
                            "soft_light", "vivid_light", "linear_light", "pin_light"};

struct Variant {
  const char* name;
  Weighting weighting;
  int opacity;
};
// Report picks entries 3 and 6 by position for the pixman comparison, so check it when inserting
// or reordering here.
constexpr Variant kVariants[] = {
    {"opaque/op256", Weighting::kOpaque, 256},
    {"opaque/op200", Weighting::kOpaque, 200},
    {"alpha/op256", Weighting::kSourceAlpha, 256},
    {"alpha/op200", Weighting::kSourceAlpha, 200},
    {"mask/op256", Weighting::kMask, 256},
    {"mask/op200", Weighting::kMask, 200},
    {"mask_alpha/op200", Weighting::kMaskAndSourceAlpha, 200},
};
constexpr PrimitiveSet kSets[] = {PrimitiveSet::kSse, PrimitiveSet::kMmx};

std::string PixmanName(const Area& area) { return std::string("pixman/") + area.name + "/over_8888_n200_8888"; }

// Both RegisterAll and Report build names here, for example "SSE/span/alpha/op200/multiply". The
// name is the only link between a benchmark and its table cell; if the two differed, the cell
// would show as not run.
std::string KernelName(PrimitiveSet set, const Area& area, const Variant& v, int mode) {
  return std::string(set == PrimitiveSet::kSse ? "SSE/" : "MMX/") + area.name + "/" + v.name + "/" + kModeNames[mode];
}

// Every cell's floor in Mpx/s on one core.
double FloorOf(int mode) {
  switch (static_cast<BlendMode>(mode)) {
    case BlendMode::kAdd:
    case BlendMode::kSubtract:
    case BlendMode::kMultiply:
    case BlendMode::kScreen: return 1000;
    default: return 200;
  }
}

// Must run before RunAndReport, which runs only what is registered by then. The two sets, two
// areas and seven variants give 28 benchmarks per blend mode, besides one pixman run per area.
void RegisterAll() {
  for (const Area& area : kAreas) benchmark::RegisterBenchmark(PixmanName(area).c_str(), RunPixman, area.height);
  for (PrimitiveSet set : kSets) {
    for (const Area& area : kAreas) {
      for (const Variant& v : kVariants) {
        for (int mode = 0; mode < kBlendModeCount; ++mode) {
          benchmark::RegisterBenchmark(KernelName(set, area, v, mode).c_str(), RunKernel,
                                       KernelCase{set, v.weighting, mode, v.opacity, area.height});
        }
      }
    }
  }
}

// Per table (set, area, weighting and opacity): every cell in Mpx/s, a cell
// below its floor marked with "!", then the slowest cell against its floor;
// and the normal blend through a mask against pixman's OVER of the run.
void Report(const bench::RecordingReporter& runs) {
  bench::PrintHeading("Blend kernels: every cell against its floor (Mpx/s, one core)");
  int short_cells = 0, cells = 0;
  for (PrimitiveSet set : kSets) {
    for (const Area& area : kAreas) {
      bool any_ran = false;
      for (const Variant& v : kVariants) {
        for (int mode = 0; mode < kBlendModeCount; ++mode)
          any_ran = any_ran || runs.Counter(KernelName(set, area, v, mode), "Mpx/s").has_value();
      }
      // A command-line filter may leave out a whole set and area, which then gets no table. A
      // single cell that ran keeps the table, with "-" in the others.
      if (!any_ran) continue;
      std::printf("\n%s %s (1280 x %d)\n%-13s", set == PrimitiveSet::kSse ? "SSE" : "MMX", area.name, area.height,
                  "mode");
      for (const Variant& v : kVariants) std::printf(" %17s", v.name);
      std::printf("\n");
      for (int mode = 0; mode < kBlendModeCount; ++mode) {
        std::printf("%-13s", kModeNames[mode]);
        for (const Variant& v : kVariants) {
          const std::optional<double> rate = runs.Counter(KernelName(set, area, v, mode), "Mpx/s");
          if (!rate) {
            std::printf(" %17s", "-");
            continue;
          }
          const bool falls_short = *rate < FloorOf(mode);
          // Cells that did not run enter neither count, so a filtered run is judged on what it
          // measured.
          short_cells += falls_short ? 1 : 0;
          ++cells;
          // Sixteen columns for the figure and one for the mark match the 17 of the heading.
          std::printf(" %16.0f%s", *rate, falls_short ? "!" : " ");
        }
        std::printf("\n");
      }
      for (const Variant& v : kVariants) {
        // The slowest cell relative to its floor.
        std::optional<double> worst;
        int worst_mode = 0;
        for (int mode = 0; mode < kBlendModeCount; ++mode) {
          const std::optional<double> rate = runs.Counter(KernelName(set, area, v, mode), "Mpx/s");
          // Compares shares of the floor, not raw rates: 900 against 1000 is 0.9 and counts as
          // slower than 220 against 200, which is 1.1. Until worst is set, the first test keeps
          // worst_mode from being used.
          if (rate && (!worst || *rate / FloorOf(mode) < *worst / FloorOf(worst_mode))) {
            worst = rate;
            worst_mode = mode;
          }
        }
        if (!worst) continue;
        bench::PrintCheck(std::string("slowest of ") + v.name + ": " + kModeNames[worst_mode], worst, "Mpx/s",
                          FloorOf(worst_mode), true);
      }
    }
  }
  std::printf("\n  %d of %d cells below their floor: %s\n", short_cells, cells, bench::Verdict(short_cells == 0));
  bench::PrintHeading("The normal blend through a mask against pixman's OVER through a mask, same run");
  for (const Area& area : kAreas) {
    const std::optional<double> pixman = runs.Counter(PixmanName(area), "Mpx/s");
    // These are alpha/op200 and mask_alpha/op200, which use the source's alpha at opacity 200 and
    // so come closest to OVER through a 200/255 mask. Mode 0 is "normal" in kModeNames.
    for (const Variant& v : {kVariants[3], kVariants[6]}) {
      const std::optional<double> ours = runs.Counter(KernelName(PrimitiveSet::kSse, area, v, 0), "Mpx/s");
      char yardstick[64] = "";
      if (pixman) std::snprintf(yardstick, sizeof yardstick, "pixman %.0f Mpx/s", *pixman);
      // The figure is a ratio, so 1500 Mpx/s against pixman's 1200 prints 1.25 and passes. If
      // either side did not run, Ratio is empty and the line says "not run".
      bench::PrintCheck(std::string("SSE ") + area.name + " normal " + v.name + " / pixman", bench::Ratio(ours, pixman),
                        "x", 1.0, true, yardstick);
    }
  }
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  qv::RegisterAll();
  return qv::bench::RunAndReport(argc, argv, qv::Report);
}
