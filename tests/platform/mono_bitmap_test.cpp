// The glyph canvas's byte-wise inking against the bit-by-bit form, over
// bitmaps of every width to a byte and more, with stray bits past their
// width, placed across every edge of the canvas.
#include "platform/fonts/mono_bitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace qv::platform {
namespace {

TEST(MonoBitmapTest, ByteWiseInkingMatchesBitByBit) {
  std::mt19937 random(7);
  auto byte = [&] { return static_cast<uint8_t>(random()); };
  for (int32_t n : {64, 96}) {
    for (int32_t width = 1; width <= 41; ++width) {
      const int32_t pitch = (width + 7) / 8 + static_cast<int32_t>(random() % 2);
      const int32_t height = 1 + static_cast<int32_t>(random() % 5);
      std::vector<uint8_t> rows(static_cast<size_t>(pitch * height));
      for (uint8_t& b : rows) b = byte();  // bits past the width too
      const MonoBitmap bitmap{rows.data(), pitch, width, height};
      for (int32_t left : {-width - 1, -9, -3, 0, 5, 8, n - width - 3, n - width, n - 5, n - 1, n}) {
        for (int32_t top : {-2, 0, n - height, n - 1}) {
          std::vector<uint8_t> fast(static_cast<size_t>(n * n / 8)), scalar;
          for (uint8_t& b : fast) b = byte();
          scalar = fast;
          InkMonoBitmap(bitmap, left, top, {fast.data(), n});
          InkMonoBitmapScalar(bitmap, left, top, {scalar.data(), n});
          ASSERT_EQ(fast, scalar) << "n " << n << " width " << width << " at " << left << "," << top;
        }
      }
    }
  }
}

TEST(MonoBitmapTest, InkClearsBitsMostSignificantFirst) {
  const uint8_t rows[] = {0xC0, 0x01};  // two rows of 8: bits 0, 1 and bit 7
  std::vector<uint8_t> canvas(64 * 64 / 8, 0xFF);
  InkMonoBitmap({rows, 1, 8, 2}, 4, 10, {canvas.data(), 64});
  EXPECT_EQ(canvas[10 * 8], 0xF3);       // x 4 and 5 of row 10
  EXPECT_EQ(canvas[11 * 8 + 1], 0xEF);   // x 11 of row 11: the fourth bit of byte 1
  EXPECT_EQ(canvas[11 * 8], 0xFF);
}

}  // namespace
}  // namespace qv::platform
