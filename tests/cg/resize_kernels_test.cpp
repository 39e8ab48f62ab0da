// The resampling kernels of command 2's resize on their own: the bicubic
// and filtered resizes against values worked out by hand from their
// formulas, their edges, and a randomised run over sizes and rectangles on
// images without the engine's spare row, so that AddressSanitizer sees any
// read outside the source.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "cg/resize/bicubic_resize.h"
#include "cg/resize/filtered_resize.h"

namespace qv {
namespace {

// Exactly width * height pixels.
struct Image {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;

  Image(int32_t w, int32_t h, uint32_t fill = 0) : width(w), height(h), bytes(size_t(w) * size_t(h) * 4) {
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) Set(x, y, fill);
    }
  }
  uint32_t At(int32_t x, int32_t y) const {
    uint32_t value = 0;
    std::memcpy(&value, &bytes[(size_t(y) * width + x) * 4], 4);
    return value;
  }
  void Set(int32_t x, int32_t y, uint32_t value) { std::memcpy(&bytes[(size_t(y) * width + x) * 4], &value, 4); }
};

uint32_t Grey(uint8_t level, uint8_t alpha = 255) { return uint32_t{alpha} << 24 | level * 0x010101u; }

using BicubicKernel = void (*)(const BicubicRequest&);

Image Bicubic(const Image& in, int32_t l, int32_t t, int32_t r, int32_t b, int32_t w, int32_t h,
              BicubicKernel kernel = ResizeBicubic) {
  Image out(w, h, 0xDEADBEEF);
  kernel({.output = out.bytes.data(), .source = in.bytes.data(), .source_width = in.width,
          .source_height = in.height, .left = l, .top = t, .right = r, .bottom = b, .target_width = w,
          .target_height = h});
  return out;
}

using FilteredKernel = bool (*)(const FilteredResizeRequest&);

Image Filtered(const Image& in, int32_t w, int32_t h, FilteredKernel kernel = ResizeFiltered) {
  Image out(w, h, 0xDEADBEEF);
  Image intermediate(w, in.height);
  EXPECT_TRUE(kernel({.output = out.bytes.data(), .intermediate = intermediate.bytes.data(),
                              .source = in.bytes.data(), .source_width = in.width, .source_height = in.height,
                              .target_width = w, .target_height = h}));
  return out;
}

// --- bicubic -----------------------------------------------------------------

TEST(BicubicResizeTest, KernelTableFollowsTheCubicWithAMinusOne) {
  // k(d) = 1 - 2d^2 + d^3 up to 1, 4 - 8d + 5d^2 - d^3 beyond, times 256,
  // truncated toward zero (the negative lobe included).
  const std::pair<int, int> cases[] = {{0, 256}, {1, 255}, {128, 160}, {255, 1}, {256, 0},
                                       {384, -32}, {511, 0}, {512, 0}};
  for (auto [i, expected] : cases) EXPECT_EQ(CubicKernelTable()[size_t(i)], expected) << i;
}

TEST(BicubicResizeTest, SameSizeSamplesAFractionBeforeTheWholePixels) {
  // For th = 3, target row 1 samples source row 0 at fraction 255 and row 2
  // samples row 1 at 255: the rows come out one level darker, row 0 exact.
  Image column(1, 3);
  for (int32_t y = 0; y < 3; ++y) column.Set(0, y, Grey(uint8_t(100 * y)));
  const Image out = Bicubic(column, 0, 0, 0, 2, 1, 3);
  EXPECT_EQ(out.At(0, 0), Grey(0));
  EXPECT_EQ(out.At(0, 1), Grey(99));
  EXPECT_EQ(out.At(0, 2), Grey(199));
}

TEST(BicubicResizeTest, RowsKeepTheirColourToBothEnds) {
  // Each row one grey; target row 0 samples source row 0 alone. Taps left
  // of the first or right of the last column are left out, so no pixel of
  // the neighbouring rows bleeds into the row's ends.
  Image in(3, 2);
  for (int32_t x = 0; x < 3; ++x) {
    in.Set(x, 0, Grey(100));
    in.Set(x, 1, Grey(0, 0));
  }
  const Image out = Bicubic(in, 0, 0, 2, 1, 7, 2);
  for (int32_t x = 0; x < 7; ++x) EXPECT_EQ(out.At(x, 0), Grey(100)) << x;
}

TEST(BicubicResizeTest, PixelsMappingOutsideTheSourceAreTransparentBlack) {
  const Image in(4, 4, Grey(80));
  // Starts two pixels left of and above the source: the first target row
  // and column of a same-size resize fall outside it.
  const Image out = Bicubic(in, -2, -2, 1, 1, 4, 4);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(out.At(i, 0), 0u) << i;
    EXPECT_EQ(out.At(0, i), 0u) << i;
  }
  EXPECT_EQ(out.At(3, 3), Grey(80));
}

// --- filtered --------------------------------------------------------------

TEST(FilteredResizeTest, KernelIsLanczos2WithSinglePrecisionPi) {
  EXPECT_EQ(Sinc(0.0), 1.0);
  EXPECT_EQ(Lanczos2(2.0), 0.0);
  EXPECT_EQ(Lanczos2(-7.5), 0.0);
  EXPECT_NEAR(Lanczos2(0.5), 0.6366197723675814 * 0.9003163161571061, 1e-7);
  // sin of the single-precision pi is not quite 0.
  EXPECT_NE(Sinc(1.0), 0.0);
  EXPECT_NEAR(Sinc(1.0), 0.0, 1e-7);
}

struct UniformCase {
  const char* name;
  int32_t width, height, target_width, target_height;
};

class FilteredUniformTest : public ::testing::TestWithParam<UniformCase> {};

// A uniform source stays uniform at every size, with nothing black at the
// mirrored edges or between source pixels: each pass loses one level of
// every non-zero colour to its 1 + sum-of-weights divisor, and opaque alpha
// stays opaque.
TEST_P(FilteredUniformTest, KeepsTheColourEverywhere) {
  const UniformCase& c = GetParam();
  const uint32_t colour = 0xFF'C8'64'01;  // B 1, G 100, R 200
  const Image out = Filtered(Image(c.width, c.height, colour), c.target_width, c.target_height);
  const uint32_t expected = 0xFF'C6'62'00;  // each colour two levels less, 1 down to 0
  for (int32_t y = 0; y < c.target_height; ++y) {
    for (int32_t x = 0; x < c.target_width; ++x) {
      ASSERT_EQ(out.At(x, y), expected) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FilteredUniformTest,
    ::testing::Values(UniformCase{"Same", 5, 4, 5, 4}, UniformCase{"EnlargedByExactlyTwo", 3, 3, 5, 5},
                      UniformCase{"EnlargedByThree", 4, 2, 10, 4}, UniformCase{"EnlargedByFive", 3, 3, 11, 11},
                      UniformCase{"OnePixelWideSource", 1, 3, 9, 5}, UniformCase{"OnePixelSource", 1, 1, 6, 7},
                      UniformCase{"Reduced", 40, 30, 7, 5}, UniformCase{"ReducedToTwo", 50, 9, 2, 2},
                      UniformCase{"ReducedToOnePixel", 9, 6, 1, 1}, UniformCase{"OneRowToOnePixel", 8, 1, 1, 1}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(FilteredResizeTest, EnlargingByTwoPutsHalfPixelsBetweenTheirNeighbours) {
  Image ramp(3, 1);
  for (int32_t x = 0; x < 3; ++x) ramp.Set(x, 0, Grey(uint8_t(60 + 60 * x)));
  const Image out = Filtered(ramp, 5, 1);
  for (int32_t x = 0; x < 5; ++x) {
    const uint32_t pixel = out.At(x, 0);
    EXPECT_EQ(pixel >> 24, 255u) << x;
    const int level = int(pixel & 0xFF);
    // Whole pixels: the source's level less one level a pass. Half pixels:
    // between the two sources around them.
    if (x % 2 == 0) {
      EXPECT_EQ(level, 60 + 30 * x - 2) << x;
    } else {
      EXPECT_GT(level, 60 + 30 * (x - 1) - 2) << x;
      EXPECT_LT(level, 60 + 30 * (x + 1) - 2) << x;
    }
  }
}

TEST(FilteredResizeTest, OnePixelTargetIsTheMean) {
  Image pair(2, 1);
  pair.Set(0, 0, Grey(0));
  pair.Set(1, 0, Grey(200));
  // The mean 100, one level less in each pass.
  EXPECT_EQ(Filtered(pair, 1, 1).At(0, 0), Grey(98));
}

TEST(FilteredResizeTest, AlphaSnapsToOpaqueAboveTwoFiftyTwo) {
  // Each pass loses a level first: 254 becomes 253 and snaps back in both
  // passes, 253 becomes 252 and stays below the snap.
  const std::pair<uint8_t, uint32_t> cases[] = {{255, 255}, {254, 255}, {253, 251}, {200, 198}, {0, 0}};
  for (auto [alpha, expected] : cases) {
    const Image out = Filtered(Image(2, 2, Grey(50, alpha)), 3, 3);
    EXPECT_EQ(out.At(1, 1) >> 24, expected) << int(alpha);
  }
}

TEST(FilteredResizeTest, WeightTablesStayInsideTheSource) {
  // Small targets have wide supports that reach far past both ends.
  for (int32_t source = 1; source <= 40; ++source) {
    for (int32_t target = 1; target <= 12; ++target) {
      ResizeWeightTable table;
      ASSERT_TRUE(BuildResizeWeights(source, target, table));
      ASSERT_EQ(table.first.size(), size_t(target));
      for (int32_t index : table.index) {
        ASSERT_GE(index, 0);
        ASSERT_LT(index, source) << source << " -> " << target;
      }
      for (int64_t sum : table.weight_sum) ASSERT_GT(sum, 0) << source << " -> " << target;
    }
  }
}

TEST(FilteredResizeTest, VectorPassesMatchTheReferenceFromSmallToHugeWeights) {
  // Enlargements of a few pixels put weights of up to scale * 65536 on
  // each tap: past some scale the sums leave 32 bits and the reference's
  // 64-bit sums take over.
  std::mt19937 random(77);
  for (int32_t target : {3, 64, 300, 2000, 8192}) {
    Image in(2, 3);
    for (uint8_t& byte : in.bytes) byte = uint8_t(random());
    SCOPED_TRACE(target);
    ASSERT_EQ(Filtered(in, target, 2).bytes, Filtered(in, target, 2, reference::ResizeFiltered).bytes);
  }
}

TEST(FilteredResizeTest, RefusesTablesPastTheBufferLimit) {
  // A column of 2^28 rows down to 1 would need a weight per row and more.
  ResizeWeightTable table;
  EXPECT_FALSE(BuildResizeWeights(1 << 28, 2, table));
  EXPECT_TRUE(table.index.empty());
}

// --- stress --------------------------------------------------------------------

TEST(ResizeKernelsStressTest, RandomSizesAndRectanglesReadOnlyTheSource) {
  std::mt19937 random(20261213);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int run = 0; run < 300; ++run) {
    Image in(pick(1, 24), pick(1, 24));
    for (uint8_t& byte : in.bytes) byte = uint8_t(random());
    const int32_t w = pick(1, 40), h = pick(1, 40);
    // Rectangles inside, overlapping and beyond the source, also reversed.
    const int32_t l = pick(-6, in.width + 6), r = pick(-6, in.width + 6);
    const int32_t t = pick(-6, in.height + 6), b = pick(-6, in.height + 6);
    SCOPED_TRACE(::testing::Message() << in.width << "x" << in.height << " (" << l << "," << t << ")-(" << r << ","
                                      << b << ") -> " << w << "x" << h);
    // The vector path against the reference, byte for byte (random bytes
    // drive the sums past 0 and 255 too).
    const Image cubic = Bicubic(in, l, t, r, b, w, h);
    ASSERT_EQ(cubic.bytes, Bicubic(in, l, t, r, b, w, h, reference::ResizeBicubic).bytes);
    ASSERT_EQ(Filtered(in, w, h).bytes, Filtered(in, w, h, reference::ResizeFiltered).bytes);
  }
}

}  // namespace
}  // namespace qv
