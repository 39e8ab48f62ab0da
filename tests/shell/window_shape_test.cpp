// The region a layer's pixels cut out of a window: pure black is left out,
// every other pixel's run becomes a rectangle, and 2000 rectangles are too
// many.
#include "shell/window_shape.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qv {
namespace {

using platform::ShapeRect;

// An image described by rows of characters: '.' pure black (alpha 255),
// 'k' black with alpha 0, 'w' white, 't' transparent white (alpha 0),
// 'b' almost black (blue 1).
struct TextImage {
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
  platform::BgraImage image() const { return {pixels.data(), width, height, static_cast<ptrdiff_t>(width) * 4}; }
};

TextImage FromRows(const std::vector<std::string>& rows) {
  TextImage out;
  out.height = static_cast<int>(rows.size());
  out.width = static_cast<int>(rows.front().size());
  for (const std::string& row : rows) {
    for (const char c : row) {
      uint8_t bgra[4] = {0, 0, 0, 255};
      if (c == 'k') bgra[3] = 0;
      if (c == 'w' || c == 't') bgra[0] = bgra[1] = bgra[2] = 255;
      if (c == 't') bgra[3] = 0;
      if (c == 'b') bgra[0] = 1;
      out.pixels.insert(out.pixels.end(), bgra, bgra + 4);
    }
  }
  return out;
}

struct RegionCase {
  const char* name;
  std::vector<std::string> rows;
  std::vector<ShapeRect> expected;
};

class RegionTableTest : public ::testing::TestWithParam<RegionCase> {};

TEST_P(RegionTableTest, GivesTheRunsOfEveryRow) {
  const RegionCase& c = GetParam();
  const TextImage image = FromRows(c.rows);
  const auto region = BuildRegionFromBitmap(image.image());
  ASSERT_TRUE(region.has_value());
  EXPECT_EQ(*region, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegionTableTest,
    ::testing::Values(
        // Nothing of the window stays visible.
        RegionCase{"AllBlackIsEmpty", {"....", "...."}, {}}, RegionCase{"AlphaDoesNotSaveBlack", {"k.k."}, {}},
        RegionCase{"HeightOneIsOneRow", {"wwww"}, {{0, 0, 4, 1}}},
        RegionCase{"TransparentColourStays", {".tt."}, {{1, 0, 3, 1}}},
        RegionCase{"NearBlackStays", {"b..b"}, {{0, 0, 1, 1}, {3, 0, 4, 1}}},
        RegionCase{"RunsPerRowTopDown", {"ww..w", ".....", "..www"}, {{0, 0, 2, 1}, {4, 0, 5, 1}, {2, 2, 5, 3}}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// One row of alternating white and black pixels: `runs` white runs.
TextImage AlternatingRow(int runs) {
  std::string row;
  for (int i = 0; i < runs; ++i) row += "w.";
  return FromRows({row});
}

TEST(RegionLimitTest, HoldsAtMost1999Rectangles) {
  const TextImage fits = AlternatingRow(1999);
  const auto region = BuildRegionFromBitmap(fits.image());
  ASSERT_TRUE(region.has_value());
  EXPECT_EQ(region->size(), 1999u);
  EXPECT_EQ(region->back(), (ShapeRect{3996, 0, 3997, 1}));

  const TextImage too_many = AlternatingRow(2000);
  EXPECT_FALSE(BuildRegionFromBitmap(too_many.image()).has_value());
}

TEST(RegionLimitTest, AnImageWithoutPixelsMakesNoRegion) {
  const TextImage one = FromRows({"w"});
  EXPECT_FALSE(BuildRegionFromBitmap({nullptr, 1, 1, 4}).has_value());
  EXPECT_FALSE(BuildRegionFromBitmap({one.pixels.data(), 0, 1, 4}).has_value());
  EXPECT_FALSE(BuildRegionFromBitmap({one.pixels.data(), 1, 0, 4}).has_value());
  // Rows shorter than the width would be read past their end.
  EXPECT_FALSE(BuildRegionFromBitmap({one.pixels.data(), 1, 1, 2}).has_value());
}

TEST(RegionLimitTest, RowsFollowTheStride) {
  // Two rows of two pixels, 12 bytes apart; the padding is white and must
  // not show.
  std::vector<uint8_t> pixels(24, 0);
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  for (size_t i = 8; i < 12; ++i) pixels[i] = 255;  // padding of row 0
  pixels[12] = 200;                                 // row 1, pixel 0 blue
  const auto region = BuildRegionFromBitmap({pixels.data(), 2, 2, 12});
  ASSERT_TRUE(region.has_value());
  EXPECT_EQ(*region, (std::vector<ShapeRect>{{0, 1, 1, 2}}));
}

}  // namespace
}  // namespace qv
