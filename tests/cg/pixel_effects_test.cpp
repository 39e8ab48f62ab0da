// The effect kernels against the plain formulas of effect_reference.h on
// random pictures and rectangles, the exact values the effects must give,
// and the arguments a kernel must refuse.
#include "cg/pixel_effects.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/cg/effect_reference.h"

namespace qv {
namespace {

using test::Picture;
using test::Rect;

Picture RandomPicture(std::mt19937& random, int32_t width, int32_t height) {
  Picture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  // Some pictures use few values, so that thresholds and sums tie.
  const bool coarse = random() % 3 == 0;
  for (uint8_t& byte : picture.bytes) byte = static_cast<uint8_t>(coarse ? random() % 4 * 85 : random());
  return picture;
}

Rect RandomRect(std::mt19937& random, const Picture& picture) {
  int32_t x0 = static_cast<int32_t>(random() % picture.width), x1 = static_cast<int32_t>(random() % picture.width);
  int32_t y0 = static_cast<int32_t>(random() % picture.height), y1 = static_cast<int32_t>(random() % picture.height);
  if (random() % 4 == 0) x0 = 0, x1 = picture.width - 1, y0 = 0, y1 = picture.height - 1;
  return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

EffectArgs ArgsFor(Picture& source, Rect rect, uint8_t* output, uint32_t p1) {
  EffectArgs args;
  args.output = output;
  args.source = source.bytes.data();
  args.left = rect.left, args.top = rect.top, args.right = rect.right, args.bottom = rect.bottom;
  args.width = source.width, args.height = source.height;
  args.rect_width = rect.right - rect.left + 1, args.rect_height = rect.bottom - rect.top + 1;
  args.p1 = p1;
  return args;
}

// Radii from 0 up, with the radii where the weighted blur's taps run out
// within the picture and radii far beyond it.
uint32_t RandomRadius(std::mt19937& random) {
  static const uint32_t kLarge[] = {12, 13, 40, 52, 53, 60, 127, 128, 256, 1000, 0xFFFFFFFFu};
  return random() % 3 == 0 ? kLarge[random() % std::size(kLarge)] : random() % 12;
}

TEST(PixelEffectsTest, EveryRectangleKernelMatchesTheFormulasOnRandomPictures) {
  struct Family {
    int32_t code;
    bool radius;  // p1 is a radius
  };
  const Family kFamilies[] = {{1, false}, {2, true},   {3, true},   {4, true},   {5, true},  {6, true},
                              {7, true},  {12, false}, {28, false}, {30, false}, {39, false}};
  std::mt19937 random(2024);
  for (const Family& family : kFamilies) {
    const EffectKernel kernel = FindEffectKernel(family.code);
    ASSERT_NE(kernel, nullptr) << family.code;
    EXPECT_FALSE(EffectWorksInPlace(family.code));
    for (int trial = 0; trial < 60; ++trial) {
      Picture source = RandomPicture(random, 1 + random() % 40, 1 + random() % 30);
      const Rect rect = RandomRect(random, source);
      const uint32_t p1 = family.radius       ? RandomRadius(random)
                          : family.code == 12 ? random() & 0xFFFFFF
                                              : random() % 257;
      const bool transparent = random() % 2 == 0;
      const Picture expected = test::ReferenceRectEffect(family.code, source, rect, p1, transparent);
      // Exactly the rectangle's size, so that a write past it is caught.
      std::vector<uint8_t> output(expected.bytes.size(), 0xCD);
      EffectArgs args = ArgsFor(source, rect, output.data(), p1);
      args.source_has_transparency = transparent;
      const std::vector<uint8_t> before = source.bytes;
      kernel(args);
      ASSERT_EQ(output, expected.bytes) << "code " << family.code << " trial " << trial << " p1 " << p1 << " "
                                        << source.width << "x" << source.height << " rect " << rect.left << ","
                                        << rect.top << "-" << rect.right << "," << rect.bottom << " transparent "
                                        << transparent;
      ASSERT_EQ(source.bytes, before) << "the source is only read";
    }
  }
}

// A caller that hands the source's own buffer back as the output (the
// whole picture, or a rectangle written over the source's first rows)
// still gets the result computed from the untouched source.
TEST(PixelEffectsTest, AnOutputOverTheSourceGetsTheResultOfTheUntouchedSource) {
  std::mt19937 random(9);
  for (int32_t code : {1, 2, 3, 4, 5, 6, 7, 12, 28, 30, 39}) {
    for (const bool whole : {true, false}) {
      Picture source = RandomPicture(random, 23, 17);
      const Rect rect = whole ? Rect{0, 0, 22, 16} : Rect{5, 3, 20, 15};
      const uint32_t p1 = code == 12 ? 0x30C080 : 3;
      const Picture expected = test::ReferenceRectEffect(code, source, rect, p1, true);
      EffectArgs args = ArgsFor(source, rect, source.bytes.data(), p1);
      args.source_has_transparency = true;
      FindEffectKernel(code)(args);
      ASSERT_TRUE(std::equal(expected.bytes.begin(), expected.bytes.end(), source.bytes.begin()))
          << "code " << code << " whole " << whole;
    }
  }
}

TEST(PixelEffectsTest, EveryInPlaceKernelMatchesTheFormulasWithAndWithoutAnOutput) {
  struct Family {
    int32_t code;
    int32_t mode;
  };
  const Family kFamilies[] = {{19, 0}, {24, 1}, {24, 2}, {24, 3}, {25, 3}, {26, 2}, {27, 0}};
  std::mt19937 random(77);
  for (const Family& family : kFamilies) {
    const EffectKernel kernel = FindEffectKernel(family.code);
    ASSERT_NE(kernel, nullptr) << family.code;
    EXPECT_TRUE(EffectWorksInPlace(family.code));
    for (int trial = 0; trial < 60; ++trial) {
      Picture source = RandomPicture(random, 1 + random() % 40, 1 + random() % 30);
      const Rect rect = RandomRect(random, source);
      uint32_t p1 = static_cast<uint32_t>(random()), p2 = 0;
      if (family.code == 19) p1 %= 258;
      if (family.code == 24 && random() % 3 == 0) p1 |= 0xFF000000u;  // an opaque fill
      if (family.code == 27) {
        // Columns inside, at and beyond the picture, equal ends included.
        const int32_t span = source.width + 20;
        p1 = static_cast<uint32_t>(static_cast<int32_t>(random() % span) - 10);
        p2 = random() % 5 == 0 ? p1 : static_cast<uint32_t>(static_cast<int32_t>(random() % span) - 10);
      }
      uint8_t expected_flag = 7;
      const Picture expected =
          test::ReferenceInPlaceEffect(family.code, source, rect, p1, p2, family.mode, expected_flag);
      for (const bool with_output : {false, true}) {
        Picture working = source;
        std::vector<uint8_t> output(source.bytes.size(), 0xCD);
        EffectArgs args = ArgsFor(working, rect, with_output ? output.data() : nullptr, p1);
        args.p2 = p2;
        args.mode = family.mode;
        uint8_t flag = 7;
        args.receiver_has_transparency = &flag;
        kernel(args);
        const std::vector<uint8_t>& result = with_output ? output : working.bytes;
        ASSERT_EQ(result, expected.bytes) << "code " << family.code << " mode " << family.mode << " trial " << trial
                                          << " p1 " << p1 << " p2 " << p2 << " output " << with_output;
        ASSERT_EQ(flag, expected_flag) << "code " << family.code << " trial " << trial;
        if (with_output) {
          ASSERT_EQ(working.bytes, source.bytes) << "with an output the source is only read";
        }
      }
    }
  }
}

TEST(PixelEffectsTest, OnlyTheCodesWithKernelsAreFound) {
  for (int32_t code = -1; code <= 41; ++code) {
    const bool has_kernel =
        (code >= 1 && code <= 7) || code == 12 || code == 19 || (code >= 24 && code <= 28) || code == 30 || code == 39 ||
        // the distortions
        code == 10 || code == 11 || (code >= 20 && code <= 23) || code == 38 || code == 40;
    EXPECT_EQ(FindEffectKernel(code) != nullptr, has_kernel) << code;
  }
  EXPECT_EQ(FindEffectKernel(25), FindEffectKernel(24));
  EXPECT_EQ(FindEffectKernel(26), FindEffectKernel(24));
}

// One pixel through a rectangle kernel.
std::vector<uint8_t> OnePixel(int32_t code, std::vector<uint8_t> bgra, uint32_t p1) {
  Picture source{1, 1, bgra};
  std::vector<uint8_t> output(4);
  FindEffectKernel(code)(ArgsFor(source, {0, 0, 0, 0}, output.data(), p1));
  return output;
}

TEST(PixelEffectsTest, BrightnessSepiaNegativeAndThresholdGiveTheirExactValues) {
  struct Case {
    int32_t code;
    uint32_t p1;
    std::vector<uint8_t> in, out;
  };
  const Case kCases[] = {
      {1, 128, {0, 100, 255, 33}, {0, 100, 255, 33}},  // neutral
      {1, 0, {0, 127, 200, 9}, {0, 0, 72, 9}},         // minus 128, floor 0
      {1, 256, {0, 127, 200, 9}, {128, 255, 255, 9}},  // plus 128, ceiling 255
      {1, 100, {27, 28, 255, 0}, {0, 0, 227, 0}},
      {1, 129, {254, 255, 0, 255}, {255, 255, 1, 255}},
      {39, 0, {255, 255, 255, 77}, {210, 254, 255, 77}},  // white
      {39, 0, {0, 0, 0, 0}, {0, 0, 17, 0}},               // black
      // B + G + R = 300: t = (117·100 + 601·100 + 306·100)·1024 = 104857600.
      {39, 0, {100, 100, 100, 1}, {55, 99, 117, 1}},
      {28, 1, {0, 128, 255, 44}, {255, 127, 0, 44}},
  };
  for (const Case& c : kCases) EXPECT_EQ(OnePixel(c.code, c.in, c.p1), c.out) << c.code << " " << c.p1;

  // Threshold, in place: black below 3·p1, white from it on.
  struct ThresholdCase {
    uint32_t p1;
    std::vector<uint8_t> in, out;
  };
  const ThresholdCase kThresholds[] = {
      {0, {0, 0, 0, 5}, {255, 255, 255, 5}},          // p1 0: everything white
      {256, {255, 255, 255, 5}, {0, 0, 0, 5}},        // p1 256: everything black
      {100, {100, 100, 100, 5}, {255, 255, 255, 5}},  // exactly 3·p1 is white
      {100, {100, 100, 99, 5}, {0, 0, 0, 5}},
      {0xFFFFFFFFu, {255, 255, 255, 0}, {0, 0, 0, 0}},  // far past 256: black, no overflow
  };
  for (const ThresholdCase& c : kThresholds) {
    Picture source{1, 1, c.in};
    EffectThreshold(ArgsFor(source, {0, 0, 0, 0}, nullptr, c.p1));
    EXPECT_EQ(source.bytes, c.out) << c.p1;
  }
}

// A 200 x 3 opaque picture, its middle row given to a ramp.
struct GradientCase {
  uint32_t p1, p2;
  std::vector<std::pair<int, uint8_t>> alphas;  // column, alpha of the middle row
};

TEST(PixelEffectsTest, AlphaGradientGivesItsExactRamp) {
  const GradientCase kCases[] = {
      {100, 100, {{0, 255}, {100, 255}, {101, 0}, {199, 0}}},                   // cut after column 100
      {10, 20, {{9, 255}, {10, 255}, {11, 230}, {15, 128}, {20, 0}, {21, 0}}},  // kept end first
      {20, 10, {{9, 0}, {10, 0}, {11, 25}, {15, 127}, {20, 255}, {21, 255}}},   // kept end last
      {static_cast<uint32_t>(-100), 300, {{0, 192}, {199, 65}}},                // ends outside the CG
      // The far ends of 32 bits: (x − a)·255 needs more than 32 bits.
      {0x80000000u, 0x7FFFFFFFu, {{0, 128}, {199, 128}}},
  };
  for (const GradientCase& c : kCases) {
    Picture source{200, 3, std::vector<uint8_t>(200 * 3 * 4, 255)};
    uint8_t flag = 0;
    EffectArgs args = ArgsFor(source, {50, 1, 60, 1}, nullptr, c.p1);  // left and right play no part
    args.p2 = c.p2;
    args.receiver_has_transparency = &flag;
    EffectAlphaGradient(args);
    for (const auto& [column, alpha] : c.alphas) {
      EXPECT_EQ(source.At(column, 1)[3], alpha) << c.p1 << " " << c.p2 << " column " << column;
      EXPECT_EQ(source.At(column, 0)[3], 255) << "rows outside the rectangle keep their alpha";
    }
    EXPECT_EQ(flag, 1);
  }
}

TEST(PixelEffectsTest, FillSetsItsPixelsAndDecidesTheReceiversTransparency) {
  struct Case {
    int32_t mode;
    uint32_t p1;
    bool whole;
    std::vector<uint8_t> pixel;  // a filled pixel
    uint8_t flag;                // 9: untouched
  };
  const Case kCases[] = {
      {1, 0x12345678u, true, {0x78, 0x56, 0x34, 0xFF}, 9},  // opaque colour, flag untouched
      {2, 0x1FF, true, {1, 2, 3, 0xFF}, 0},                 // opaque alpha over all: no transparency
      {2, 0xFF, false, {1, 2, 3, 0xFF}, 1},                 // over part of it
      {2, 0x80, true, {1, 2, 3, 0x80}, 1},
      {3, 0xFF102030u, true, {0x30, 0x20, 0x10, 0xFF}, 0},
      {3, 0xFF102030u, false, {0x30, 0x20, 0x10, 0xFF}, 1},
      {3, 0x00102030u, true, {0x30, 0x20, 0x10, 0x00}, 1},
  };
  for (const Case& c : kCases) {
    Picture source{4, 3, {}};
    for (int i = 0; i < 12; ++i) source.bytes.insert(source.bytes.end(), {1, 2, 3, 4});
    uint8_t flag = 9;
    EffectArgs args = ArgsFor(source, c.whole ? Rect{0, 0, 3, 2} : Rect{1, 1, 2, 2}, nullptr, c.p1);
    args.mode = c.mode;
    args.receiver_has_transparency = &flag;
    EffectFill(args);
    EXPECT_EQ(std::vector<uint8_t>(source.At(2, 2), source.At(2, 2) + 4), c.pixel) << c.mode << " " << c.p1;
    EXPECT_EQ(flag, c.flag) << c.mode << " " << c.p1 << " whole " << c.whole;
    if (!c.whole) {
      EXPECT_EQ(source.At(0, 0)[3], 4) << "outside the rectangle nothing changes";
    }
  }
}

// Box windows of more than 4096 pixels, and weighted windows whose weights
// add up past 2^18, take the scalar passes; they give the formulas' means
// as well.
TEST(PixelEffectsTest, BlursWithVeryLongWindowsMatchTheFormulas) {
  struct Case {
    int32_t code;
    int32_t width;
    uint32_t radius;
  };
  const Case kCases[] = {{3, 4100, 2100}, {5, 4100, 2100}, {7, 4100, 2100}, {2, 1400, 1100}, {6, 1400, 1100}};
  std::mt19937 random(4100);
  for (const Case& c : kCases) {
    Picture source = RandomPicture(random, c.width, 2);
    const Rect rect{0, 0, c.width - 1, 1};
    const Picture expected = test::ReferenceRectEffect(c.code, source, rect, c.radius, true);
    std::vector<uint8_t> output(expected.bytes.size());
    EffectArgs args = ArgsFor(source, rect, output.data(), c.radius);
    args.source_has_transparency = true;
    FindEffectKernel(c.code)(args);
    EXPECT_EQ(output, expected.bytes) << c.code;
  }
}

TEST(PixelEffectsTest, ABoxBlurWiderThanTheRectangleMakesEachRowItsMean) {
  Picture source{5, 2, {}};
  for (uint8_t v : {10, 20, 30, 40, 51, 0, 0, 0, 0, 255}) source.bytes.insert(source.bytes.end(), {v, v, v, 200});
  std::vector<uint8_t> output(5 * 2 * 4);
  EffectBoxBlurH(ArgsFor(source, {0, 0, 4, 1}, output.data(), 256));
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(output[x * 4], 30) << x;  // (10 + 20 + 30 + 40 + 51) / 5, truncated
    EXPECT_EQ(output[(5 + x) * 4], 51) << x;
    EXPECT_EQ(output[x * 4 + 3], 200) << "without transparency the alpha is the pixel's own";
  }
}

// Code 2 with transparency on one row (the vertical pass of a single row
// changes nothing). Radius 1 has the taps 256, 512, 256; a window cut by
// the rectangle's left edge takes the first taps, so its first pixel
// weighs 256 and the next 512. Radius 60 has no tap above 0 before tap 36,
// so in a row of 10 every window takes the plain mean.
TEST(PixelEffectsTest, WeightedBlurWindowsAtTheEdgesTakeTheFirstTapsAndAllZeroWindowsThePlainMean) {
  const std::vector<uint8_t> values = {0, 90, 30, 200, 255, 3, 60, 7, 100, 20};
  Picture source{10, 1, {}};
  for (uint8_t v : values) source.bytes.insert(source.bytes.end(), {v, v, v, v});
  struct Case {
    uint32_t radius;
    std::vector<uint8_t> expected;
  };
  const Case kCases[] = {
      // x = 0: (256·0 + 512·90) / 768 = 60; x = 1: (256·0 + 512·90 + 256·30) / 1024 = 52;
      // x = 9: window 8..9, taps 256 and 512: (256·100 + 512·20) / 768 = 46.
      {1, {60, 52, 87, 171, 178, 80, 32, 43, 56, 46}},
      {60, {76, 76, 76, 76, 76, 76, 76, 76, 76, 76}},  // 765 / 10, truncated
  };
  for (const Case& c : kCases) {
    std::vector<uint8_t> output(40);
    EffectArgs args = ArgsFor(source, {0, 0, 9, 0}, output.data(), c.radius);
    args.source_has_transparency = true;
    EffectBlur(args);
    for (int x = 0; x < 10; ++x)
      for (int channel = 0; channel < 4; ++channel)
        EXPECT_EQ(output[x * 4 + channel], c.expected[x]) << "radius " << c.radius << " x " << x;
  }
}

TEST(PixelEffectsTest, UnusableArgumentsChangeNothing) {
  Picture source{6, 5, std::vector<uint8_t>(6 * 5 * 4, 40)};
  struct Case {
    const char* what;
    void (*spoil)(EffectArgs&);
  };
  const Case kCases[] = {
      {"rectangle past the right edge", [](EffectArgs& a) { a.right = 6, a.rect_width = 7; }},
      {"rectangle above the top", [](EffectArgs& a) { a.top = -1, a.rect_height = 6; }},
      {"inverted rectangle", [](EffectArgs& a) { a.left = 4, a.right = 3, a.rect_width = 0; }},
      {"sizes that disagree with the rectangle", [](EffectArgs& a) { a.rect_width = 2; }},
      {"a wrapped-around size", [](EffectArgs& a) { a.right = INT32_MAX, a.rect_width = INT32_MIN; }},
      {"no source buffer", [](EffectArgs& a) { a.source = nullptr; }},
      {"an empty source", [](EffectArgs& a) { a.width = 0; }},
  };
  for (int32_t code : {1, 2, 3, 4, 5, 6, 7, 12, 19, 24, 27, 28, 30, 39}) {
    for (const Case& c : kCases) {
      Picture working = source;
      std::vector<uint8_t> output(6 * 5 * 4, 0xCD);
      EffectArgs args = ArgsFor(working, {0, 0, 5, 4}, output.data(), 3);
      args.mode = 3;
      args.source_has_transparency = true;
      if (EffectWorksInPlace(code)) args.output = nullptr;
      c.spoil(args);
      FindEffectKernel(code)(args);
      EXPECT_EQ(working.bytes, source.bytes) << code << ": " << c.what;
      EXPECT_EQ(output, std::vector<uint8_t>(6 * 5 * 4, 0xCD)) << code << ": " << c.what;
    }
  }
}

}  // namespace
}  // namespace qv
