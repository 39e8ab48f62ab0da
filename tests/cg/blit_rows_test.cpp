// The pure pieces under CGEDIT's blits and canvas operations: the mask rows'
// SSE2 paths against their scalar references, the clipped rectangle copy
// against a per-pixel model, the trim's box and the crossfade's weight.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cg/blit_mask_rows.h"
#include "cg/cg_blits.h"
#include "cg/cg_trim_canvas.h"
#include "cg/copy_rect.h"
#include "pixels/pixel_primitives.h"

namespace qv {
namespace {

// Rows where about half the pixels equal the source's, the rest differ in
// one byte only (often just the alpha), at every length and misalignment.
TEST(BlitMaskRowsTest, FastRowsMatchTheirReferences) {
  using Row = void (*)(uint8_t*, const uint8_t*, ptrdiff_t);
  const struct {
    const char* name;
    Row fast, reference;
  } kRows[] = {{"diff", DiffMaskRow, DiffMaskRowReference}, {"same", SameMaskRow, SameMaskRowReference}};
  std::mt19937 random(27);
  for (const auto& row : kRows) {
    for (ptrdiff_t pixels = 0; pixels <= 21; ++pixels) {
      for (int offset = 0; offset < 4; ++offset) {
        std::vector<uint8_t> source(static_cast<size_t>(pixels + 1) * 4), destination(source.size());
        for (size_t i = 0; i < source.size(); ++i) source[i] = destination[i] = static_cast<uint8_t>(random());
        for (ptrdiff_t p = 0; p < pixels; ++p) {
          if (random() % 2 == 0) destination[static_cast<size_t>(p * 4 + random() % 4) + offset] ^= 1;
        }
        std::vector<uint8_t> fast = destination, reference = destination;
        row.fast(fast.data() + offset, source.data() + offset, pixels);
        row.reference(reference.data() + offset, source.data() + offset, pixels);
        ASSERT_EQ(fast, reference) << row.name << " " << pixels << " pixels at " << offset;
      }
    }
  }
}

// The references themselves, on the three kinds of pixel pair.
TEST(BlitMaskRowsTest, ComparePixelsWhole) {
  const uint32_t source[3] = {0x80102030u, 0x80102030u, 0x00808080u};
  const uint32_t before[3] = {0x80102030u, 0x81102030u, 0x00808081u};
  uint32_t diff[3], same[3];
  std::memcpy(diff, before, sizeof diff);
  std::memcpy(same, before, sizeof same);
  DiffMaskRowReference(reinterpret_cast<uint8_t*>(diff), reinterpret_cast<const uint8_t*>(source), 3);
  SameMaskRowReference(reinterpret_cast<uint8_t*>(same), reinterpret_cast<const uint8_t*>(source), 3);
  EXPECT_EQ(diff[0], 0u);
  EXPECT_EQ(diff[1], source[1]);
  EXPECT_EQ(diff[2], source[2]);
  EXPECT_EQ(same[0], before[0]);
  EXPECT_EQ(same[1], 0u);
  EXPECT_EQ(same[2], 0u);
}

// --- the rectangle copy -------------------------------------------------------

struct CopyCase {
  const char* name;
  int64_t x0, y0, x1, y1;
};

class CopyRectTest : public ::testing::TestWithParam<CopyCase> {};

// A 6 x 5 source into a 4 x 3 output that already holds a marker: each
// output pixel is the source pixel it maps to when that exists and lies in
// the rectangle, else the marker.
TEST_P(CopyRectTest, CopiesWhatLiesInsideBoth) {
  const CopyCase& c = GetParam();
  constexpr int32_t kSw = 6, kSh = 5, kOw = 4, kOh = 3;
  constexpr uint32_t kMarker = 0xDEADBEEFu;
  std::vector<uint32_t> source(kSw * kSh + kSw + 1), output(kOw * kOh + kOw + 1, kMarker);
  for (size_t i = 0; i < source.size(); ++i) source[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203);
  const PixelsView from{reinterpret_cast<uint8_t*>(source.data()), kSw, kSh};
  const PixelsView to{reinterpret_cast<uint8_t*>(output.data()), kOw, kOh};
  CopyRectClipped(PixelPrimitives(PrimitiveSet::kSse), to, from, c.x0, c.y0, c.x1, c.y1);
  for (int32_t y = 0; y < kOh; ++y) {
    for (int32_t x = 0; x < kOw; ++x) {
      // The source pixel this output pixel stands for; one beyond the int64
      // range is no pixel at all.
      int64_t sx = 0, sy = 0;
      const bool exists = !__builtin_add_overflow(c.x0, x, &sx) && !__builtin_add_overflow(c.y0, y, &sy);
      const bool copied = exists && sx >= 0 && sy >= 0 && sx < kSw && sy < kSh && sx <= c.x1 && sy <= c.y1;
      const uint32_t want = copied ? source[static_cast<size_t>(sy * kSw + sx)] : kMarker;
      EXPECT_EQ(output[static_cast<size_t>(y * kOw + x)], want) << c.name << " " << x << "," << y;
    }
  }
  // Nothing past the output's image is written.
  for (size_t i = kOw * kOh; i < output.size(); ++i) EXPECT_EQ(output[i], kMarker) << c.name;
}

constexpr int64_t kFar = std::numeric_limits<int64_t>::max();
INSTANTIATE_TEST_SUITE_P(Rectangles, CopyRectTest,
                         ::testing::Values(CopyCase{"Inside", 1, 1, 3, 2}, CopyCase{"LargerThanTheOutput", 0, 0, 5, 4},
                                           CopyCase{"BeforeTheSource", -2, -1, 1, 1},
                                           CopyCase{"PastTheSource", 4, 3, 9, 9}, CopyCase{"WhollyOutside", 6, 0, 9, 4},
                                           CopyCase{"Inverted", 3, 2, 1, 0},
                                           CopyCase{"HugeRightAndBottom", 2, 2, kFar, kFar},
                                           CopyCase{"FarBefore", -kFar, -kFar, kFar, kFar},
                                           CopyCase{"FarAfter", kFar - 1, 0, kFar, 4},
                                           CopyCase{"AtTheEdgeOfTheRange", kFar - 2, -kFar, kFar, kFar}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// --- the trim's box and the crossfade's weight -------------------------------------

TEST(TrimBoxTest, BoundsThePixelsAboveTheThreshold) {
  // A 5 x 4 image with alpha 10 at (1, 2), alpha 100 at (3, 1), else 0.
  std::vector<uint32_t> pixels(5 * 4 + 6, 0x00808080u);
  pixels[2 * 5 + 1] = 0x0A000000u;
  pixels[1 * 5 + 3] = 0x64000000u;
  const PixelsView image{reinterpret_cast<uint8_t*>(pixels.data()), 5, 4};
  const struct {
    uint32_t edges;
    int8_t threshold;
    PixelBox box;
  } kCases[] = {
      {15, 0, {1, 1, 3, 2}},
      {15, 9, {1, 1, 3, 2}},
      {15, 10, {3, 1, 3, 1}},
      {15, 127, {0, 0, -1, -1}},
      {0, 127, {0, 0, 4, 3}},
      {kTrimLeft, 10, {3, 0, 4, 3}},
      {kTrimTop, 0, {0, 1, 4, 3}},
      {kTrimRight | kTrimBottom, 0, {0, 0, 3, 2}},
      // Every alpha, 0 included, exceeds -1.
      {15, -1, {0, 0, 4, 3}},
      {kTrimTop, 127, {0, 0, -1, -1}},
  };
  for (const auto& c : kCases) {
    const PixelBox box = TrimBox(image, c.edges, c.threshold);
    EXPECT_EQ((std::array<int32_t, 4>{box.left, box.top, box.right, box.bottom}),
              (std::array<int32_t, 4>{c.box.left, c.box.top, c.box.right, c.box.bottom}))
        << c.edges << " " << int{c.threshold};
  }
}

TEST(CrossfadeWeightTest, IsP1PlusOneHeldInsideTheWeights) {
  const std::pair<int64_t, int> kCases[] = {{0, 1},         {127, 128},
                                            {254, 255},     {255, 256},
                                            {256, 256},     {0x7FFFFFFF, 256},
                                            {-1, 0},        {-300, 0},
                                            {INT32_MIN, 0}, {(int64_t{1} << 32) + 9, 10},
                                            {0xFFFFFFFF, 0}};
  for (const auto& [p1, weight] : kCases) EXPECT_EQ(CrossfadeWeight(p1), weight) << p1;
}

}  // namespace
}  // namespace qv
