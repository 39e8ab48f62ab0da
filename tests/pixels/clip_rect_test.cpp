/*
 * Each test fills a BlitRect, calls ClipRect, which writes its results into the same object, and
 * reads them back. One table drives both axes with equal numbers; later tests give the axes
 * different numbers, use empty clips and check the 64-bit saturating addition at its limits.
 */
#include "pixels/clip_rect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace qv {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// One axis of a clip: x and width against a clip of 0..99 (y mirrors it).
struct AxisCase {
  const char* name;
  int64_t x;
  int32_t width;
  // Bit 0 says the end was cut and bit 1 the start, so 3 means both. A width of zero or less
  // inside the clip gives 0.
  uint8_t expected_case;
  int64_t source, destination;
  int32_t clipped;  // 0: nothing visible
};

const AxisCase kAxisCases[] = {
    {"inside", 10, 20, 0, 0, 10, 20},
    {"past the end", 90, 20, 1, 0, 90, 10},
    {"before the start", -10, 20, 2, 10, 0, 10},
    {"over both ends", -5, 200, 3, 5, 0, 100},
    {"exactly the clip", 0, 100, 0, 0, 0, 100},
    {"wholly after", 100, 5, 1, 0, 0, 0},
    {"wholly before", -5, 5, 2, 0, 0, 0},
    {"no width", 10, 0, 0, 0, 0, 0},
    {"negative width", 10, -4, 0, 0, 0, 0},
    // The low 32 bits of this position are 5: it must not wrap into view.
    {"2^32 + 5", (int64_t{1} << 32) + 5, 20, 1, 0, 0, 0},
    {"-2^32 + 5", -(int64_t{1} << 32) + 5, 20, 2, 0, 0, 0},
    {"largest position", kMax, 20, 1, 0, 0, 0},
    {"smallest position", kMin, std::numeric_limits<int32_t>::max(), 2, 0, 0, 0},
};

TEST(ClipRectTest, EachAxisCase) {
  for (const AxisCase& c : kAxisCases) {
    BlitRect rect;
    rect.x = c.x;
    rect.width = c.width;
    rect.y = c.x;
    rect.height = c.width;
    rect.clip_width = 100;
    rect.clip_height = 100;
    ClipRect(rect);
    EXPECT_EQ(rect.case_x, c.expected_case) << c.name;
    EXPECT_EQ(rect.case_y, c.expected_case) << c.name;
    EXPECT_EQ(rect.clipped_width, c.clipped) << c.name;
    EXPECT_EQ(rect.clipped_height, c.clipped) << c.name;
    EXPECT_EQ(rect.Empty(), c.clipped == 0) << c.name;
    // With nothing visible, the source and destination positions are not compared; the table's
    // zeros there are fillers.
    if (c.clipped == 0) continue;
    EXPECT_EQ(rect.source_x, c.source) << c.name;
    EXPECT_EQ(rect.destination_x, c.destination) << c.name;
    EXPECT_EQ(rect.source_y, c.source) << c.name;
    EXPECT_EQ(rect.destination_y, c.destination) << c.name;
  }
}

// Across, 1000..1049 meets 1020..1119: 20 columns are skipped and 30 remain. Down, -7..22 meets
// 0..9: 7 rows are skipped and 10 remain. The destination uses the same coordinates as clip_x, so
// it is 1020 and not 0.
TEST(ClipRectTest, TheAxesAreIndependentAndTheClipMayBeAnywhere) {
  BlitRect rect;
  rect.x = 1000;
  rect.y = -7;
  rect.width = 50;
  rect.height = 30;
  rect.clip_x = 1020;
  rect.clip_y = 0;
  rect.clip_width = 100;
  rect.clip_height = 10;
  ClipRect(rect);
  EXPECT_EQ(rect.case_x, 2);
  EXPECT_EQ(rect.case_y, 3);
  EXPECT_EQ(rect.source_x, 20);
  EXPECT_EQ(rect.destination_x, 1020);
  EXPECT_EQ(rect.clipped_width, 30);
  EXPECT_EQ(rect.source_y, 7);
  EXPECT_EQ(rect.destination_y, 0);
  EXPECT_EQ(rect.clipped_height, 10);
}

TEST(ClipRectTest, AnEmptyClipShowsNothing) {
  for (int32_t clip : {0, -1, -100}) {
    BlitRect rect;
    rect.width = rect.height = 10;
    rect.clip_width = rect.clip_height = clip;
    ClipRect(rect);
    EXPECT_TRUE(rect.Empty()) << clip;
  }
}

TEST(ClipRectTest, SaturatingAddHoldsAtTheLimits) {
  EXPECT_EQ(SaturatingAdd(kMax, 1), kMax);
  EXPECT_EQ(SaturatingAdd(kMin, -1), kMin);
  // Operands of opposite sign cannot overflow, so this sum must be exact, not clamped.
  EXPECT_EQ(SaturatingAdd(kMax, kMin), -1);
  EXPECT_EQ(SaturatingAdd(-5, 3), -2);
}

}  // namespace
}  // namespace qv
