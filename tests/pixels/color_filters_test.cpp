/*
 * Tone and saturation filters are compared with slow reference formulas written here in plain
 * arithmetic. The single-pixel functions are checked against those formulas first, and the later
 * row tests then use the single-pixel functions as their expected values, so a failure in the
 * early tests makes the later ones meaningless. Other tests cover the rectangle's placement,
 * in-place use, levels outside 0..256 and the vector groups with the pixels left over after them.
 * Random input comes from fixed seeds, so a failure repeats.
 */
#include "pixels/color_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "pixels/color_filter_groups.h"
#include "tests/pixels/pixel_rows.h"

namespace qv {
namespace {

// ⌊a/b⌋ for any signs, through doubles (exact for these magnitudes).
int64_t Floor(int64_t a, int64_t b) { return static_cast<int64_t>(std::floor(static_cast<double>(a) / b)); }
// a/b rounded toward zero.
int64_t Truncate(int64_t a, int64_t b) { return static_cast<int64_t>(std::trunc(static_cast<double>(a) / b)); }

// The tone of one channel, straight from its definition.
int ReferenceTone(int c, int t) {
  // Above 128 the channel moves toward 255, below it toward 0, by a share of the remaining
  // distance. For c 100 and t 192 that is 155 * 64 / 128 = 77.5, floored to 77, giving 177. Since
  // t stops at 255, the share is at most 127/128 and black only reaches 253.
  if (t > 128) return static_cast<int>(c + Floor((255 - c) * (t - 128), 128));
  if (t < 128) return static_cast<int>(c - Floor(c * (128 - t), 128));
  return c;
}

// The saturation of one pixel, straight from its definition.
std::array<int, 4> ReferenceSaturation(const uint8_t* p, int level) {
  const int g = (p[0] + p[1] + p[2]) / 3;
  std::array<int, 4> out{0, 0, 0, p[3]};
  if (level < 128) {
    const int k = 128 - level;
    // The channel moves toward the grey g by k/128 of the distance; at level 0, k is 128 and it
    // lands on g exactly. The difference may be negative, so the floor matters: plain integer
    // division would round such steps the other way.
    for (int i = 0; i < 3; ++i) out[i] = static_cast<int>(p[i] + Floor((g - p[i]) * k, 128));
    return out;
  }
  const int m = level - 128;
  int64_t factor = m;
  for (int i = 0; i < 3; ++i) {
    const int c = p[i];
    const int64_t v = c + Floor((c - g) * m, 128);
    // A channel that would leave the byte range lowers the factor for all three, so they keep
    // moving in proportion. The divisor cannot be 0 here: passing 255 needs c above g, and falling
    // below 0 needs c under g. In the second case both operands are negative or zero over
    // negative, so the quotient is never negative.
    if (v > 255) factor = std::min(factor, Truncate((255 - c) * 128, c - g));
    if (v < 0) factor = std::min(factor, Truncate(-c * 128, c - g));
  }
  // This needs a second pass because the last channel may still lower the factor that the first
  // one must use.
  for (int i = 0; i < 3; ++i) out[i] = static_cast<int>(p[i] + Floor((p[i] - g) * factor, 128));
  return out;
}

TEST(ColorToneTest, EveryChannelValueAndComponentMatchesTheFormula) {
  for (int t = 0; t < 256; ++t) {
    for (int c = 0; c < 256; ++c) ASSERT_EQ(ToneChannel(c, t), ReferenceTone(c, t)) << c << " " << t;
  }
  // A few values by hand: full white and black tones, and one step.
  EXPECT_EQ(ToneChannel(0, 255), 253);
  EXPECT_EQ(ToneChannel(200, 0), 0);
  EXPECT_EQ(ToneChannel(100, 192), 177);
}

TEST(ColorToneTest, ARectangleIsFilteredChannelByChannelIntoTheDestinationCorner) {
  std::mt19937 random(7);
  constexpr int kSourceWidth = 13, kHeight = 9, kDestinationWidth = 6;
  std::vector<uint8_t> source(kSourceWidth * kHeight * 4);
  test::FillRandom(source.data(), source.size(), random);
  std::vector<uint8_t> destination(kDestinationWidth * kHeight * 4, 0xEE);
  const int32_t tone = 0x20C080;  // R darker, G lighter, B neutral
  // The corners are inclusive: columns 3..7 and rows 2..5 make 5 by 4 pixels, written from the
  // destination's 0,0. The tone's lowest byte applies to byte 0 of a pixel.
  ApplyColorTone(destination.data(), source.data(), 3, 2, 7, 5, kSourceWidth, kDestinationWidth, tone);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kDestinationWidth; ++x) {
      const uint8_t* out = &destination[(y * kDestinationWidth + x) * 4];
      if (x >= 5 || y >= 4) {
        for (int i = 0; i < 4; ++i) ASSERT_EQ(out[i], 0xEE) << "outside written at " << x << "," << y;
        continue;
      }
      const uint8_t* in = &source[((y + 2) * kSourceWidth + x + 3) * 4];
      EXPECT_EQ(out[0], ReferenceTone(in[0], 0x80));
      EXPECT_EQ(out[1], ReferenceTone(in[1], 0xC0));
      EXPECT_EQ(out[2], ReferenceTone(in[2], 0x20));
      EXPECT_EQ(out[3], in[3]);
    }
  }
}

TEST(SaturationTest, RandomPixelsAtEveryLevelMatchTheFormulaAndStayInRange) {
  std::mt19937 random(11);
  std::vector<uint8_t> pixels(4 * 512);
  test::FillRandom(pixels.data(), pixels.size(), random);
  for (int level = 0; level <= 256; ++level) {
    for (size_t i = 0; i < pixels.size(); i += 4) {
      const std::array<uint8_t, 4> got = SaturatePixel(&pixels[i], level);
      const std::array<int, 4> want = ReferenceSaturation(&pixels[i], level);
      for (int c = 0; c < 4; ++c) {
        // The reference is held to the byte range first, since the filter's uint8_t result could
        // not reveal an overflow by itself.
        ASSERT_GE(want[c], 0) << level;
        ASSERT_LE(want[c], 255) << level;
        ASSERT_EQ(got[c], want[c]) << "level " << level << " pixel " << i / 4 << " channel " << c;
      }
    }
  }
}

TEST(SaturationTest, LevelZeroIsGreyNeutralIsIdentityAndFullKeepsTheHue) {
  const uint8_t pixel[4] = {10, 100, 250, 77};
  const std::array<uint8_t, 4> grey = SaturatePixel(pixel, 0);
  EXPECT_EQ(grey, (std::array<uint8_t, 4>{120, 120, 120, 77}));
  EXPECT_EQ(SaturatePixel(pixel, 128), (std::array<uint8_t, 4>{10, 100, 250, 77}));
  // Pushed until the blue channel reaches its limit: factor ⌊5·128/130⌋ = 4.
  const std::array<uint8_t, 4> full = SaturatePixel(pixel, 256);
  EXPECT_EQ(full, (std::array<uint8_t, 4>{6, 99, 254, 77}));
}

TEST(SaturationTest, ALevelOutsideTheRangeStaysWithinTheBytes) {
  std::mt19937 random(3);
  std::vector<uint8_t> pixels(4 * 256);
  test::FillRandom(pixels.data(), pixels.size(), random);
  for (int level : {-1000, -1, 257, 100000, INT32_MAX, INT32_MIN}) {
    std::vector<uint8_t> out(pixels.size());
    // The clamps keep every byte in range; the sanitizer checks the
    // arithmetic.
    ApplySaturation(out.data(), pixels.data(), 0, 0, 255, 0, 256, 256, level);
    // Only alpha is compared, as it must pass through unchanged at any level; the colour bytes are
    // not checked here.
    for (size_t i = 3; i < out.size(); i += 4) ASSERT_EQ(out[i], pixels[i]);
  }
}

TEST(SaturationTest, InPlaceOverTheWholeBufferEqualsACopy) {
  std::mt19937 random(5);
  std::vector<uint8_t> pixels(4 * 7 * 5);
  test::FillRandom(pixels.data(), pixels.size(), random);
  std::vector<uint8_t> copy(pixels.size());
  // The copy must be made first, while the pixels are still unfiltered; after the in-place call it
  // would be saturated twice.
  ApplySaturation(copy.data(), pixels.data(), 0, 0, 6, 4, 7, 7, 200);
  ApplySaturation(pixels.data(), pixels.data(), 0, 0, 6, 4, 7, 7, 200);
  EXPECT_EQ(pixels, copy);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The filters' four-pixel groups against the per-pixel formulas: every
// saturation level, random tones, and rows of every length and alignment
// so that the single pixels after the groups are covered too.
TEST(ColorFilterRowsTest, GroupsOfPixelsGiveTheFormulasBytes) {
  std::mt19937 random(31);
  std::vector<uint8_t> pixels(8192 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) {
    // Extreme channels often, where saturation reaches the byte limits.
    const uint32_t kind = random() % 4;
    // About a quarter of the bytes are 0, a quarter 255 and the rest random.
    pixels[i] = static_cast<uint8_t>(kind == 0 ? 0 : kind == 1 ? 255 : random());
  }
  const int32_t width = 8192;
  std::vector<uint8_t> out(pixels.size());
  // The range goes a little past both ends, so rows and single pixels must also agree on levels
  // outside 0..256.
  for (int32_t level = -3; level <= 260; ++level) {
    ApplySaturation(out.data(), pixels.data(), 0, 0, width - 1, 0, width, width, level);
    for (int32_t x = 0; x < width; ++x) {
      const auto expected = SaturatePixel(pixels.data() + x * 4, level);
      ASSERT_EQ(std::vector<uint8_t>(out.begin() + x * 4, out.begin() + x * 4 + 4),
                std::vector<uint8_t>(expected.begin(), expected.end()))
          << "level " << level << " pixel " << x;
    }
  }
  for (int trial = 0; trial < 64; ++trial) {
    // The first three trials fix the extremes and the neutral tone; the others are random 24-bit
    // values.
    const int32_t tone =
        static_cast<int32_t>(trial < 3 ? std::array<uint32_t, 3>{0, 0x808080, 0xFFFFFF}[trial] : random() & 0xFFFFFF);
    ApplyColorTone(out.data(), pixels.data(), 0, 0, width - 1, 0, width, width, tone);
    for (int32_t x = 0; x < width; ++x)
      for (int i = 0; i < 3; ++i)
        ASSERT_EQ(out[x * 4 + i], ToneChannel(pixels[x * 4 + i], tone >> (8 * i) & 0xFF)) << tone << " " << x;
  }
  // Each form of the groups on its own (ApplySaturation runs only one).
  using Groups = int64_t (*)(uint8_t*, const uint8_t*, int64_t, int32_t);
  std::vector<std::pair<const char*, Groups>> forms = {{"sse2", SaturationGroupsSse2}};
  if (avx2::ColorFiltersAvailable()) forms.push_back({"avx2", avx2::SaturationGroups});
  for (const auto& [name, groups] : forms)
    for (int32_t level = 0; level <= 256; ++level) {
      // A group function returns how many pixels it finished and leaves the rest to its caller.
      // The count 8189 is no multiple of 4 or 8, so there is a remainder: steps of eight would
      // stop at 8184. Fewer than eight may be left, and only finished pixels are compared, since
      // the others still hold bytes from earlier runs.
      const int64_t done = groups(out.data(), pixels.data(), width - 3, level);
      ASSERT_TRUE(done > width - 3 - 8 && done <= width - 3) << name << " did " << done;
      for (int64_t x = 0; x < done; ++x) {
        const auto expected = SaturatePixel(pixels.data() + x * 4, level);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out.begin() + x * 4)) << name << " " << level;
      }
    }
  // Short rows at odd places: 0 to 9 pixels from column 0 to 3.
  for (int32_t x0 = 0; x0 < 4; ++x0)
    for (int32_t length = 1; length < 10; ++length) {
      std::vector<uint8_t> fast(64, 0xEE);
      // The source row is 8192 pixels wide but the destination row only 16. Starting at x0 shifts
      // the source by 4 bytes per column, while the output still begins at pixel 0.
      ApplySaturation(fast.data(), pixels.data(), x0, 0, x0 + length - 1, 0, width, 16, 220);
      for (int32_t x = 0; x < length; ++x) {
        const auto expected = SaturatePixel(pixels.data() + (x0 + x) * 4, 220);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), fast.begin() + x * 4)) << x0 << " " << length;
      }
      // The index is at most 36, well inside the 64 bytes; one byte after the last pixel is looked
      // at.
      ASSERT_EQ(fast[length * 4], 0xEE) << "nothing is written past the rectangle";
    }
}

}  // namespace
}  // namespace qv
