// Command 2's resize methods at 1280 x 720 to 1920 x 1080 and back, with
// one and four workers (bicubic and the filtered resize run on the script
// thread alone), beside pixman's bilinear scaling of the same image in the
// same run. The report holds the bilinear resize on one worker to pixman.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "cg/pixel_buffer.h"
#include "cg/resize/bicubic_resize.h"
#include "cg/resize/filtered_resize.h"
#include "pixels/frame_scaling.h"
#include "pixels/worker_pool.h"

namespace qv {
namespace {

struct Size {
  int32_t width, height;
};
struct Direction {
  const char* name;
  Size from, to;
};
const Direction kDirections[] = {{"720p_to_1080p", {1280, 720}, {1920, 1080}},
                                 {"1080p_to_720p", {1920, 1080}, {1280, 720}}};
const int kWorkerCounts[] = {1, 4};

// An image of random bytes, allocated as the engine allocates CG buffers.
PixelBuffer RandomImage(Size size) {
  PixelBuffer image = AllocatePixelBuffer(size.width, size.height);
  uint32_t state = 12345;
  for (size_t i = 0; i < size_t(size.width) * size.height * 4; ++i) {
    // The fixed seed gives the same image in every run. The output is taken from bits 16 to 23
    // because the lowest bits of a generator that wraps at a power of two repeat after very few
    // steps.
    state = state * 1103515245 + 12345;
    image.get()[i] = uint8_t(state >> 16);
  }
  return image;
}

// The whole source, in pixels or hundredths.
ScaleRequest WholeImage(uint8_t* out, const uint8_t* in, const Direction& d, int32_t unit) {
  // The source's far corner is its last pixel, hence the minus one, while the target is given as a
  // full size. For 720p to 1080p in hundredths that is a corner of 127900, 71900 and a target of
  // 192000 x 108000; with unit 1 the corner is 1279, 719.
  return {out, in, 0, 0, (d.from.width - 1) * unit, (d.from.height - 1) * unit, d.from.width, d.from.height,
          d.to.width * unit, d.to.height * unit};
}

enum class Method { kNearest, kBilinear, kBilinearOnCaller, kBicubic, kSupersampled, kFiltered, kPixman };

const char* MethodName(Method method) {
  switch (method) {
    case Method::kNearest: return "nearest_10";
    case Method::kBilinear: return "bilinear_21_job";
    case Method::kBilinearOnCaller: return "bilinear_21_caller";
    case Method::kBicubic: return "bicubic_31";
    case Method::kSupersampled: return "supersampled_41";
    case Method::kFiltered: return "filtered_51";
    case Method::kPixman: return "pixman_bilinear";
  }
  return "";
}

// True for the methods that RunMethod hands the worker pool. The others give the same work for any
// worker count, so main and Report take them once, at one worker. This list has to agree with the
// switch in RunMethod.
bool Pooled(Method method) {
  return method == Method::kNearest || method == Method::kBilinear || method == Method::kSupersampled;
}

// The key that ties main's registrations to Report's lookups, so both must build names here.
// Examples are "nearest_10/720p_to_1080p/workers:4" and, without a pool,
// "bicubic_31/1080p_to_720p", where the worker count is ignored.
std::string BenchName(Method method, const Direction& d, int workers) {
  return std::string(MethodName(method)) + "/" + d.name + (Pooled(method) ? "/workers:" + std::to_string(workers) : "");
}

void RunPixman(benchmark::State& state, const Direction& d, uint8_t* out, uint8_t* in) {
  pixman_image_t* from = pixman_image_create_bits(PIXMAN_a8r8g8b8, d.from.width, d.from.height,
                                                  reinterpret_cast<uint32_t*>(in), d.from.width * 4);
  pixman_image_t* to = pixman_image_create_bits(PIXMAN_a8r8g8b8, d.to.width, d.to.height,
                                                reinterpret_cast<uint32_t*>(out), d.to.width * 4);
  pixman_transform_t transform;
  // Pixman's transform leads from target to source coordinates, so the factor is source over
  // target: about 0.667 (1280 / 1920) when enlarging and 1.5 when shrinking.
  pixman_transform_init_scale(&transform, pixman_double_to_fixed(double(d.from.width) / d.to.width),
                              pixman_double_to_fixed(double(d.from.height) / d.to.height));
  pixman_image_set_transform(from, &transform);
  pixman_image_set_filter(from, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  // Samples past the border take the nearest edge pixel. Without a repeat mode they would be
  // transparent and darken the outermost pixels.
  pixman_image_set_repeat(from, PIXMAN_REPEAT_PAD);
  for (auto _ : state) {
    // The SRC operator overwrites the target, so the random alpha bytes of the source cause no
    // blending with what an earlier iteration left there.
    pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, d.to.width, d.to.height);
    benchmark::DoNotOptimize(out);
  }
  // This releases pixman's image objects only; the pixels belong to the buffers in RunMethod,
  // which outlive the call.
  pixman_image_unref(from);
  pixman_image_unref(to);
}

void RunMethod(benchmark::State& state, Method method, const Direction& d, int workers) {
  // The pool and the images are set up before timing, for methods that do not use the pool as
  // well.
  WorkerPool pool;
  pool.Start(workers, ProcessorsForWorkers(workers));
  PixelBuffer source = RandomImage(d.from);
  PixelBuffer target = AllocatePixelBuffer(d.to.width, d.to.height);
  // Target width by source height, the size of an image resized in one direction only: 1920 x 720
  // when enlarging, 1280 x 1080 when shrinking.
  PixelBuffer intermediate = AllocatePixelBuffer(d.to.width, d.from.height);
  uint8_t* out = target.get();
  const uint8_t* in = source.get();
  const BicubicRequest bicubic{out, in, d.from.width, d.from.height, 0, 0, d.from.width - 1, d.from.height - 1,
                               d.to.width, d.to.height};
  const FilteredResizeRequest filtered{out, intermediate.get(), in, d.from.width, d.from.height, d.to.width,
                                       d.to.height};
  // Pixman runs its own timed loop, since its image objects have to be made before timing and
  // released after it. A benchmark state is iterated once per run, so only one of the two loops
  // may execute.
  if (method == Method::kPixman) {
    RunPixman(state, d, out, source.get());
  } else {
    for (auto _ : state) {
      switch (method) {
        case Method::kNearest: ScaleNearestThreaded(pool, WholeImage(out, in, d, 1)); break;
        case Method::kBilinear: ScaleBilinearThreaded(pool, WholeImage(out, in, d, 100)); break;
        case Method::kBilinearOnCaller: ScaleBilinear(WholeImage(out, in, d, 100)); break;
        case Method::kBicubic: ResizeBicubic(bicubic); break;
        case Method::kSupersampled: ResizeSupersampledThreaded(pool, WholeImage(out, in, d, 100)); break;
        case Method::kFiltered: ResizeFiltered(filtered); break;
        case Method::kPixman: break;
      }
      benchmark::DoNotOptimize(out);
    }
  }
  // Counts target pixels, so the rates of the two directions rest on different totals: 2073600 a
  // resize when enlarging, 921600 when shrinking.
  state.SetItemsProcessed(state.iterations() * int64_t{d.to.width} * d.to.height);
}

const Method kMethods[] = {Method::kNearest,  Method::kBilinear,     Method::kBilinearOnCaller, Method::kBicubic,
                           Method::kSupersampled, Method::kFiltered, Method::kPixman};

void Report(const bench::RecordingReporter& runs) {
  bench::PrintHeading("Resizing (median wall-clock milliseconds a resize)");
  for (const Direction& d : kDirections) {
    std::printf("  %s\n", d.name);
    for (Method method : kMethods) {
      for (int workers : kWorkerCounts) {
        if (!Pooled(method) && workers != 1) continue;
        const std::optional<double> ms = runs.Milliseconds(BenchName(method, d, workers));
        // A run that left no time is passed over without a line.
        if (!ms) continue;
        std::printf("    %-22s %-10s %9.2f ms\n", MethodName(method),
                    Pooled(method) ? (std::to_string(workers) + " worker" + (workers > 1 ? "s" : "")).c_str() : "caller",
                    *ms);
      }
    }
  }
  // Wall-clock time: the pooled resize works on the worker's thread, whose
  // processor time the producer's clock does not count.
  bench::PrintHeading("Bilinear resize on one worker beside pixman (median wall clock, at most pixman's)");
  for (const Direction& d : kDirections) {
    const std::optional<double> pixman = runs.Seconds(BenchName(Method::kPixman, d, 1));
    bench::PrintCheck(std::string("job 21, one worker / pixman, ") + d.name,
                      bench::Ratio(runs.Seconds(BenchName(Method::kBilinear, d, 1)), pixman), "x", 1.0, false);
    bench::PrintCheck(std::string("calling thread / pixman, ") + d.name,
                      bench::Ratio(runs.Seconds(BenchName(Method::kBilinearOnCaller, d, 1)), pixman), "x", 1.0, false);
  }
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  using namespace qv;
  for (const Direction& d : kDirections) {
    for (Method method : kMethods) {
      for (int workers : kWorkerCounts) {
        if (!Pooled(method) && workers != 1) continue;
        // Three pooled methods at two worker counts and four others at one give 10 cases a
        // direction, 20 in all. The lambda runs later, from RunAndReport, so it copies the method
        // and worker count; the direction may be held by reference because kDirections lasts for
        // the whole program.
        benchmark::RegisterBenchmark(BenchName(method, d, workers).c_str(),
                                     [method, &d, workers](benchmark::State& state) {
                                       RunMethod(state, method, d, workers);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
    }
  }
  return bench::RunAndReport(argc, argv, Report, true);
}
