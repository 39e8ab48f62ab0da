// The pure helpers of the window back ends: centring and the clipping of
// presents and fills.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "platform/window_geometry.h"

namespace qv::platform {
namespace {

// The size and the area are halved separately before they are subtracted: for 641 in 1920 that is
// 960 - 320 = 640, whereas halving the difference, 1279 / 2, would give 639.
TEST(CentreInWorkAreaTest, HalvesTruncateTowardZero) {
  struct Case {
    Rect work_area;
    int width, height;
    ScreenPoint expected;
  };
  const Case cases[] = {
      {{0, 0, 1920, 1040}, 640, 480, {640, 280}},
      {{0, 0, 1920, 1040}, 641, 481, {640, 280}},        // 641 / 2 = 320
      {{100, 50, 801, 601}, 200, 100, {100 + 400 - 100, 50 + 300 - 50}},
      {{0, 0, 800, 600}, 1001, 701, {400 - 500, 300 - 350}},  // larger than the area: negative
      {{-1920, 0, 1920, 1080}, 2, 2, {-961, 539}},
  };
  for (const Case& c : cases) {
    const ScreenPoint point = CentreInWorkArea(c.work_area, c.width, c.height);
    EXPECT_EQ(point.x, c.expected.x) << c.width;
    EXPECT_EQ(point.y, c.expected.y) << c.height;
  }
  // Hostile sizes do not overflow.
  const ScreenPoint far = CentreInWorkArea({INT_MAX, INT_MAX, INT_MAX, INT_MAX}, INT_MIN, INT_MIN);
  // The exact result, INT_MAX plus half of INT_MAX plus half of 2^31, does not fit an int, so the
  // expected point is held at INT_MAX.
  EXPECT_EQ(far.x, INT_MAX);
  EXPECT_EQ(far.y, INT_MAX);
}

// A plan lists source x and y, destination x and y, then width and height. Cutting one side must
// move the other equally: a 30 x 30 source placed at -10, -5 loses 10 columns and 5 rows, so it is
// read from 10, 5, drawn at 0, 0 and shrinks to 20 x 25.
TEST(PlanBlitTest, ClipsSourceAndDestinationInStep) {
  struct Case {
    const char* what;
    Rect source;
    ScreenPoint destination;
    std::optional<BlitPlan> expected;
  };
  // A 100 x 80 image into a 64 x 48 client.
  const Case cases[] = {
      {"inside", {10, 10, 20, 20}, {5, 6}, BlitPlan{10, 10, 5, 6, 20, 20}},
      {"past the client's right and bottom", {0, 0, 100, 80}, {10, 20}, BlitPlan{0, 0, 10, 20, 54, 28}},
      {"left of and above the client", {0, 0, 30, 30}, {-10, -5}, BlitPlan{10, 5, 0, 0, 20, 25}},
      {"source starting left of the image", {-4, -2, 10, 10}, {0, 0}, BlitPlan{0, 0, 4, 2, 6, 8}},
      {"source past the image", {95, 75, 20, 20}, {0, 0}, BlitPlan{95, 75, 0, 0, 5, 5}},
      {"wholly outside the client", {0, 0, 10, 10}, {64, 0}, std::nullopt},
      {"wholly outside the image", {100, 0, 10, 10}, {0, 0}, std::nullopt},
      {"empty", {0, 0, 0, 10}, {0, 0}, std::nullopt},
      {"negative size", {0, 0, -5, 10}, {0, 0}, std::nullopt},
      {"hostile values", {INT_MAX, INT_MIN, INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}, std::nullopt},
      {"huge size from a negative start", {INT_MIN, 0, INT_MAX, 10}, {0, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Nothing left to copy is nullopt, not a plan of size zero. The start INT_MIN with width
    // INT_MAX ends at -1, still left of the image, so it belongs to that group.
    EXPECT_EQ(PlanBlit(100, 80, c.source, c.destination, 64, 48), c.expected) << c.what;
  }
}

TEST(ClipToClientTest, KeepsTheCommonPart) {
  // The cut-off part comes out of the size: 20 - 5 = 15 wide and 10 - 5 = 5 high.
  EXPECT_EQ(ClipToClient({-5, -5, 20, 10}, 64, 48), (Rect{0, 0, 15, 5}));
  EXPECT_EQ(ClipToClient({60, 40, 20, 20}, 64, 48), (Rect{60, 40, 4, 8}));
  EXPECT_EQ(ClipToClient({0, 0, 64, 48}, 64, 48), (Rect{0, 0, 64, 48}));
  // Column 64 is the first one outside a client 64 wide, so touching the edge shares no pixel.
  EXPECT_EQ(ClipToClient({64, 0, 1, 1}, 64, 48), std::nullopt);
  EXPECT_EQ(ClipToClient({0, 0, -1, 10}, 64, 48), std::nullopt);
  // Position plus size exceeds an int here and must not wrap round into the client.
  EXPECT_EQ(ClipToClient({INT_MAX, INT_MAX, INT_MAX, INT_MAX}, 64, 48), std::nullopt);
}

TEST(CopyPixelsOpaqueTest, CopiesColourAndMakesAlphaOpaque) {
  // A 2 x 2 block out of a 3-pixel-wide source into a 4-pixel-wide target.
  std::vector<uint8_t> source(3 * 2 * 4);
  // Each byte holds its own index, so the expected values below name the source offsets they came
  // from.
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> target(4 * 2 * 4, 0xEE);
  // Strides are in bytes: 3 * 4 = 12 and 4 * 4 = 16. The second row therefore starts at source
  // byte 12, and bytes 8 to 11, the third pixel, are skipped.
  CopyPixelsOpaque(source.data(), 12, target.data(), 16, 2, 2);
  const std::vector<uint8_t> expected = {0,  1,  2,  255, 4,  5,  6,  255, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                                         12, 13, 14, 255, 16, 17, 18, 255, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(target, expected);
}

// The vector copy against the byte-by-byte reference: every width around
// the 4-pixel step, sources and targets at every byte offset within a step,
// strides wider than the rows. Bytes past each row's end stay untouched.
TEST(CopyPixelsOpaqueTest, VectorCopyMatchesTheReference) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 random(21);
  for (int width : {0, 1, 3, 4, 5, 7, 8, 15, 16, 17, 20, 23, 33, 1280}) {
    for (int source_offset : {0, 1, 4, 12}) {
      for (int dest_offset : {0, 3, 8}) {
        constexpr int kHeight = 3;
        // Rows are 5 source pixels and 2 target pixels longer than the copied width, which leaves
        // room to notice a write past the row's end.
        const ptrdiff_t source_stride = ptrdiff_t{width} * 4 + 20, dest_stride = ptrdiff_t{width} * 4 + 8;
        std::vector<uint8_t> source(static_cast<size_t>(source_offset + source_stride * kHeight));
        for (uint8_t& b : source) b = static_cast<uint8_t>(random());
        std::vector<uint8_t> expected(static_cast<size_t>(dest_offset + dest_stride * kHeight));
        for (uint8_t& b : expected) b = static_cast<uint8_t>(random());
        // Copied before either routine runs, so both start from the same random target bytes.
        std::vector<uint8_t> actual = expected;
        CopyPixelsOpaqueReference(source.data() + source_offset, source_stride, expected.data() + dest_offset,
                                  dest_stride, width, kHeight);
        CopyPixelsOpaque(source.data() + source_offset, source_stride, actual.data() + dest_offset, dest_stride, width,
                         kHeight);
        // Compares the whole buffers, including the bytes before the first row and between rows,
        // so a stray write fails as well as a wrong pixel.
        ASSERT_EQ(actual, expected) << "width " << width << " offsets " << source_offset << ", " << dest_offset;
      }
    }
  }
}

}  // namespace
}  // namespace qv::platform
