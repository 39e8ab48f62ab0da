#include "pixels/frame_scaling.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

namespace qv {
namespace {

// Images in tests are exactly width * height * 4 bytes, without the
// engine's spare row and pixel, so AddressSanitizer catches any read past
// the image.
struct Image {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bytes;

  Image(int32_t w, int32_t h, uint8_t fill = 0) : width(w), height(h), bytes(size_t(w) * h * 4, fill) {}
  uint32_t Pixel(int32_t x, int32_t y) const {
    uint32_t value;
    std::memcpy(&value, &bytes[(size_t(y) * width + x) * 4], 4);
    return value;
  }
  void SetPixel(int32_t x, int32_t y, uint32_t value) { std::memcpy(&bytes[(size_t(y) * width + x) * 4], &value, 4); }
};

Image RandomImage(int32_t width, int32_t height, uint32_t seed) {
  Image image(width, height);
  std::mt19937 random(seed);
  for (uint8_t& byte : image.bytes) byte = uint8_t(random());
  return image;
}

Image Uniform(int32_t width, int32_t height, uint32_t colour) {
  Image image(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) image.SetPixel(x, y, colour);
  }
  return image;
}

uint32_t Grey(uint8_t level) { return level * 0x01010101u; }

ScaleRequest RequestFor(Image& out, const Image& in, int32_t l, int32_t t, int32_t r, int32_t b, int32_t w, int32_t h) {
  return {out.bytes.data(), in.bytes.data(), l, t, r, b, in.width, in.height, w, h};
}

TEST(FrameScalingTest, FractionCurvePushesFractionsOutward) {
  const auto& curve = FractionCurve();
  const std::pair<int, int> cases[] = {{0, 0},     {26, 0},    {27, 1},    {64, 48},   {100, 93},
                                       {128, 128}, {192, 208}, {229, 254}, {230, 255}, {255, 255}};
  for (auto [f, expected] : cases) EXPECT_EQ(curve[f], expected) << f;
  for (int f = 1; f < 256; ++f) EXPECT_LE(curve[f - 1], curve[f]);
}

TEST(FrameScalingTest, NearestDoublesAndHalves) {
  WorkerPool pool;
  pool.Start(2);
  Image small = RandomImage(2, 2, 1);
  Image big(4, 4, 0xAB);
  ASSERT_TRUE(ScaleNearestThreaded(pool, RequestFor(big, small, 0, 0, 1, 1, 4, 4)));
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(big.Pixel(x, y), small.Pixel(x / 2, y / 2)) << x << "," << y;
  }

  Image four = RandomImage(4, 4, 2);
  Image two(2, 2, 0xAB);
  ASSERT_TRUE(ScaleNearestThreaded(pool, RequestFor(two, four, 0, 0, 3, 3, 2, 2)));
  EXPECT_EQ(two.Pixel(0, 0), four.Pixel(0, 0));
  EXPECT_EQ(two.Pixel(1, 0), four.Pixel(2, 0));
  EXPECT_EQ(two.Pixel(0, 1), four.Pixel(0, 2));
  EXPECT_EQ(two.Pixel(1, 1), four.Pixel(2, 2));
}

TEST(FrameScalingTest, NearestOutsideTheSourceBecomesTransparentBlack) {
  WorkerPool pool;
  pool.Start(3);
  const Image source = RandomImage(4, 4, 3);
  // Two columns left of the source and two rows below it.
  Image out(4, 4, 0xAB);
  ASSERT_TRUE(ScaleNearestThreaded(pool, RequestFor(out, source, -2, 2, 1, 5, 4, 4)));
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      const bool inside = x >= 2 && y < 2;
      EXPECT_EQ(out.Pixel(x, y), inside ? source.Pixel(x - 2, y + 2) : 0u) << x << "," << y;
    }
  }
}

// A 2 x 2 source of grey levels 0, 200 / 100, 100 scaled to 5 x 5: the
// positions are 0, 64, 128, 192 and 256 (1/256 pixel) on both axes; the
// horizontal fraction 64 becomes 48 and 192 becomes 208 through the curve.
TEST(FrameScalingTest, BilinearRoundingsAndTheCurveByHand) {
  Image source(2, 2);
  source.SetPixel(0, 0, Grey(0));
  source.SetPixel(1, 0, Grey(200));
  source.SetPixel(0, 1, Grey(100));
  source.SetPixel(1, 1, Grey(100));
  WorkerPool pool;
  pool.Start(4);
  Image floor_rounded(5, 5), vector_rounded(5, 5);
  ScaleBilinear(RequestFor(floor_rounded, source, 0, 0, 100, 100, 500, 500));
  ASSERT_TRUE(ScaleBilinearThreaded(pool, RequestFor(vector_rounded, source, 0, 0, 100, 100, 500, 500)));

  struct Case {
    int32_t x, y;
    uint8_t floor_level, vector_level;
  };
  const Case cases[] = {
      {1, 1, 52, 53},    // top 9600, bottom 25600 (undivided), fy 64
      {3, 0, 162, 162},  // 200 * 208 / 256
      {2, 0, 100, 100},  // the curve keeps 128
      {4, 4, 100, 100},  // the last pixel on both axes
      {0, 2, 50, 50},    // vertical fraction 128, never curved
  };
  for (const Case& c : cases) {
    EXPECT_EQ(floor_rounded.Pixel(c.x, c.y), Grey(c.floor_level)) << c.x << "," << c.y;
    EXPECT_EQ(vector_rounded.Pixel(c.x, c.y), Grey(c.vector_level)) << c.x << "," << c.y;
  }

  Image present(5, 5);
  ScaleBilinearForPresent(RequestFor(present, source, 0, 0, 100, 100, 500, 500));
  EXPECT_EQ(present.bytes, floor_rounded.bytes);
}

TEST(FrameScalingTest, BilinearOnePixelSideUsesTheDivisor100) {
  // One column of 100 hundredths: the divisor would be 0. The rectangle
  // starts at 50 (fraction 128) and is wider than the destination, so the
  // position is 128 * 300 / 100 = 384: column 1 at fraction 128.
  Image source(4, 1);
  const uint8_t levels[] = {0, 100, 200, 40};
  for (int32_t x = 0; x < 4; ++x) source.SetPixel(x, 0, Grey(levels[x]));
  Image out(1, 1, 0xAB);
  ScaleBilinear(RequestFor(out, source, 50, 0, 350, 0, 100, 100));
  EXPECT_EQ(out.Pixel(0, 0), Grey(150));
}

TEST(FrameScalingTest, RectangleWhollyOutsideClearsTheDestination) {
  WorkerPool pool;
  pool.Start(2);
  const Image source = RandomImage(8, 8, 4);
  struct Case {
    int32_t l, t, r, b;
  };
  const Case cases[] = {{900, 0, 1500, 700},    // right of the source
                        {0, -2000, 700, -900},  // above it
                        {-5000, 0, -100, 700}}; // left of it
  for (const Case& c : cases) {
    Image threaded(6, 6, 0xAB), plain(6, 6, 0xAB), nearest(6, 6, 0xAB), supersampled(6, 6, 0xAB);
    ASSERT_TRUE(ScaleBilinearThreaded(pool, RequestFor(threaded, source, c.l, c.t, c.r, c.b, 600, 600)));
    ScaleBilinear(RequestFor(plain, source, c.l, c.t, c.r, c.b, 600, 600));
    ASSERT_TRUE(ResizeSupersampledThreaded(pool, RequestFor(supersampled, source, c.l, c.t, c.r, c.b, 600, 600)));
    ASSERT_TRUE(ScaleNearestThreaded(pool, RequestFor(nearest, source, c.l / 100, c.t / 100, c.r / 100, c.b / 100, 6, 6)));
    const std::vector<uint8_t> cleared(6 * 6 * 4, 0);
    EXPECT_EQ(threaded.bytes, cleared) << c.l << "," << c.t;
    EXPECT_EQ(plain.bytes, cleared) << c.l << "," << c.t;
    EXPECT_EQ(supersampled.bytes, cleared) << c.l << "," << c.t;
    EXPECT_EQ(nearest.bytes, cleared) << c.l << "," << c.t;
  }
}

// Column 0 is red and the rest blue: a sample on the last column that took
// its neighbour from the next row would bring red into the right edge.
TEST(FrameScalingTest, SamplesOnTheLastColumnAndRowStayInsideTheImage) {
  Image source = Uniform(4, 3, 0xFF0000FF);
  for (int32_t y = 0; y < 3; ++y) source.SetPixel(0, y, 0xFFFF0000);
  WorkerPool pool;
  pool.Start(2);
  // The rectangle reaches half a pixel past the last column and row.
  Image floor_rounded(6, 4), vector_rounded(6, 4), supersampled(6, 4);
  ScaleBilinear(RequestFor(floor_rounded, source, 100, 0, 350, 250, 600, 400));
  ASSERT_TRUE(ScaleBilinearThreaded(pool, RequestFor(vector_rounded, source, 100, 0, 350, 250, 600, 400)));
  ASSERT_TRUE(ResizeSupersampledThreaded(pool, RequestFor(supersampled, source, 100, 0, 350, 250, 600, 400)));
  for (const Image* out : {&floor_rounded, &vector_rounded, &supersampled}) {
    for (int32_t y = 0; y < 4; ++y) {
      for (int32_t x = 0; x < 6; ++x) {
        const uint32_t pixel = out->Pixel(x, y);
        EXPECT_EQ(pixel & 0x00FF0000u, 0u) << "red at " << x << "," << y;
        EXPECT_GE(pixel & 0xFFu, 0xFEu) << "blue lost at " << x << "," << y;  // the vector rounding may lose one
      }
    }
  }
}

TEST(FrameScalingTest, SupersampledRowsByHand) {
  // Levels 0 and 203 in one row to two pixels: the second sample of pixel 0
  // lies half-way (101), the second of pixel 1 would lie past the last
  // column and is held on it.
  Image source(2, 1);
  source.SetPixel(0, 0, Grey(0));
  source.SetPixel(1, 0, Grey(203));
  WorkerPool pool;
  pool.Start(2);
  Image out(2, 1, 0xAB);
  ASSERT_TRUE(ResizeSupersampledThreaded(pool, RequestFor(out, source, 0, 0, 100, 0, 200, 100)));
  EXPECT_EQ(out.Pixel(0, 0), Grey(51));  // (0 + 101 + 1) >> 1: averages round up
  EXPECT_EQ(out.Pixel(1, 0), Grey(203));
}

TEST(FrameScalingTest, SupersampledUniformSourceStaysUniform) {
  struct Case {
    int32_t source_width, source_height, l, t, r, b, w100, h100;
  };
  const Case cases[] = {
      {4, 4, 0, 0, 300, 300, 800, 800},      // up
      {8, 8, 0, 0, 700, 700, 300, 300},      // down
      {9, 5, 50, 25, 725, 390, 1700, 300},   // fractional rectangle, mixed
      {5, 7, 0, 0, 400, 600, 100, 100},      // one pixel
      {1, 1, 0, 0, 0, 0, 500, 300},          // one source pixel
      {6, 6, 0, 0, 550, 550, 1300, 1100},    // reaching half a pixel past the edge
      {16, 3, 0, 0, 1500, 200, 300, 1000},   // strongly down across, up down
  };
  WorkerPool pool;
  pool.Start(4);
  const uint32_t colour = 0xF00A81C3;
  for (const Case& c : cases) {
    const Image source = Uniform(c.source_width, c.source_height, colour);
    Image out(c.w100 / 100, c.h100 / 100, 0xAB);
    ASSERT_TRUE(ResizeSupersampledThreaded(pool, RequestFor(out, source, c.l, c.t, c.r, c.b, c.w100, c.h100)));
    EXPECT_EQ(out.bytes, Uniform(out.width, out.height, colour).bytes)
        << c.source_width << "x" << c.source_height << " to " << c.w100 << "x" << c.h100;
  }
}

// Geometries for the comparisons below: up, down, mixed, fractional and
// negative origins, rectangles partly or wholly outside, reversed
// rectangles, one-pixel sides, odd widths (vector tails) and hostile values.
struct Geometry {
  int32_t source_width, source_height;
  int32_t l, t, r, b;  // hundredths; nearest uses them divided by 100
  int32_t w100, h100;
};
const Geometry kGeometries[] = {
    {16, 9, 0, 0, 1500, 800, 2400, 1350},
    {33, 17, 0, 0, 3200, 1600, 1100, 700},
    {20, 20, 170, 230, 1710, 1290, 3100, 900},
    {12, 10, -450, -330, 900, 700, 1700, 1300},
    {12, 10, 600, 500, 2100, 1700, 900, 1100},
    {10, 10, 900, 900, 0, 0, 700, 700},
    {7, 5, 0, 0, 600, 400, 100, 900},
    {7, 5, 0, 0, 600, 400, 900, 100},
    {1, 1, 0, 0, 0, 0, 300, 300},
    {3, 3, -99, -1, 299, 201, 500, 500},
    {9, 9, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 1300, 1100},
    {9, 9, INT32_MAX - 5, 0, INT32_MIN, 800, 500, 500},
    {61, 7, 0, 0, 6000, 600, 8300, 1100},
};

enum class Routine { kNearest, kBilinearVector, kBilinearFloor, kSupersampled };

ScalePlan Plan(Routine routine, const ScaleRequest& request, ScaleTables& tables) {
  switch (routine) {
    case Routine::kNearest: {
      ScaleRequest pixels = request;
      pixels.left /= 100, pixels.top /= 100, pixels.right /= 100, pixels.bottom /= 100;
      pixels.destination_width /= 100, pixels.destination_height /= 100;
      return PlanNearest(pixels, tables);
    }
    case Routine::kBilinearVector:
    case Routine::kBilinearFloor:
      return PlanBilinear(request, tables);
    case Routine::kSupersampled:
      return PlanSupersampled(request, tables);
  }
  return {};
}

void RunRows(Routine routine, bool use_reference, const ScalePlan& plan) {
  using RowRoutine = void (*)(const ScaleRowsParams&, int32_t, int32_t);
  const RowRoutine fast[] = {ScaleRowsNearestJob, ScaleRowsBilinearJob, ScaleRowsBilinearFloor, ScaleRowsSupersampledJob};
  const RowRoutine slow[] = {reference::ScaleRowsNearestJob, reference::ScaleRowsBilinearJob,
                             reference::ScaleRowsBilinearFloor, reference::ScaleRowsSupersampledJob};
  (use_reference ? slow : fast)[static_cast<int>(routine)](plan.job, plan.first_row, plan.end_row);
}

TEST(FrameScalingTest, FastRowsMatchTheReferenceByteForByte) {
  const Routine routines[] = {Routine::kNearest, Routine::kBilinearVector, Routine::kBilinearFloor,
                              Routine::kSupersampled};
  // The AVX2 steps where the processor has them, then the SSE2 ones alone.
  for (bool avx2 : {true, false}) {
    SetScaleRowsAvx2(avx2);
    SCOPED_TRACE(avx2 ? "AVX2 where available" : "SSE2");
    uint32_t seed = 10;
    for (const Geometry& g : kGeometries) {
      const Image source = RandomImage(g.source_width, g.source_height, ++seed);
      for (Routine routine : routines) {
        Image fast(g.w100 / 100, g.h100 / 100, 0xAB), slow(g.w100 / 100, g.h100 / 100, 0xAB);
        ScaleTables tables;
        ScalePlan plan = Plan(routine, RequestFor(fast, source, g.l, g.t, g.r, g.b, g.w100, g.h100), tables);
        RunRows(routine, false, plan);
        plan.job.destination = slow.bytes.data();
        RunRows(routine, true, plan);
        EXPECT_EQ(fast.bytes, slow.bytes) << "routine " << static_cast<int>(routine) << ", " << g.source_width << "x"
                                          << g.source_height << " rect " << g.l << "," << g.t << "," << g.r << ","
                                          << g.b << " to " << g.w100 << "x" << g.h100;
      }
    }
  }
  SetScaleRowsAvx2(true);
}

// Every pooled job gives the same bytes whatever the number of workers.
TEST(FrameScalingTest, OneWorkerAndFourWorkersAgree) {
  WorkerPool one, four;
  ASSERT_EQ(one.Start(1), 1);
  ASSERT_EQ(four.Start(4), 4);
  uint32_t seed = 100;
  for (const Geometry& g : kGeometries) {
    const Image source = RandomImage(g.source_width, g.source_height, ++seed);
    const int32_t w = g.w100 / 100, h = g.h100 / 100;
    Image a(w, h, 0xAB), b(w, h, 0xCD);
    ASSERT_TRUE(ScaleNearestThreaded(one, RequestFor(a, source, g.l / 100, g.t / 100, g.r / 100, g.b / 100, w, h)));
    ASSERT_TRUE(ScaleNearestThreaded(four, RequestFor(b, source, g.l / 100, g.t / 100, g.r / 100, g.b / 100, w, h)));
    EXPECT_EQ(a.bytes, b.bytes) << "job 11, source " << g.source_width << "x" << g.source_height;

    ASSERT_TRUE(ScaleBilinearThreaded(one, RequestFor(a, source, g.l, g.t, g.r, g.b, g.w100, g.h100)));
    ASSERT_TRUE(ScaleBilinearThreaded(four, RequestFor(b, source, g.l, g.t, g.r, g.b, g.w100, g.h100)));
    EXPECT_EQ(a.bytes, b.bytes) << "job 21, source " << g.source_width << "x" << g.source_height;

    ASSERT_TRUE(ResizeSupersampledThreaded(one, RequestFor(a, source, g.l, g.t, g.r, g.b, g.w100, g.h100)));
    ASSERT_TRUE(ResizeSupersampledThreaded(four, RequestFor(b, source, g.l, g.t, g.r, g.b, g.w100, g.h100)));
    EXPECT_EQ(a.bytes, b.bytes) << "job 41, source " << g.source_width << "x" << g.source_height;
  }
}

TEST(FrameScalingTest, EmptyDestinationOrSourceIsHarmless) {
  WorkerPool pool;
  pool.Start(2);
  Image source = RandomImage(4, 4, 5);
  Image none(0, 0);
  EXPECT_TRUE(ScaleNearestThreaded(pool, RequestFor(none, source, 0, 0, 3, 3, 0, 5)));
  EXPECT_TRUE(ScaleBilinearThreaded(pool, RequestFor(none, source, 0, 0, 300, 300, 99, 500)));
  ScaleBilinear(RequestFor(none, source, 0, 0, 300, 300, 500, -100));
  // A source without pixels: everything maps outside it.
  Image empty_source(0, 3);
  Image out(3, 3, 0xAB);
  EXPECT_TRUE(ResizeSupersampledThreaded(pool, RequestFor(out, empty_source, 0, 0, 200, 200, 300, 300)));
  EXPECT_EQ(out.bytes, std::vector<uint8_t>(3 * 3 * 4, 0));
}

}  // namespace
}  // namespace qv
