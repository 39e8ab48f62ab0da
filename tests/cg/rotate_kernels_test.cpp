// The rotation kernels: exact quarter and half turns, the row spans against
// every pixel's source position, and what each kernel leaves unwritten.
#include "cg/rotate_kernels.h"

#include "cg/bilinear_pixel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "pixels/pixel_primitives_reference.h"

namespace qv {
namespace {

constexpr RotateKernel kKernels[] = {RotateNearest, RotateNearestSpan, RotateBilinear};
const char* const kKernelNames[] = {"nearest", "span", "bilinear"};

ByteFillRoutine Fill() { return ReferencePixelPrimitives(PrimitiveSet::kMmx).byte_fill; }

// Pixel value 0xFF000000 | (y << 8) | x + 1: never zero, tells its place.
std::vector<uint32_t> Labelled(int32_t width, int32_t height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = 0xFF000000u | (y << 8) | (x + 1);
  return pixels;
}

std::vector<uint32_t> Rotate(RotateKernel kernel, const std::vector<uint32_t>& source, int32_t width, int32_t height,
                             int32_t angle, uint32_t before = 0xCDCDCDCDu) {
  std::vector<uint32_t> out(source.size(), before);
  kernel(reinterpret_cast<uint8_t*>(out.data()), reinterpret_cast<const uint8_t*>(source.data()), width, height, width,
         height, angle, Fill());
  return out;
}

// A 4 x 2 picture turned 90 degrees counter-clockwise about (2, 1): the
// right column becomes the top row, cut at the canvas, margins zero.
TEST(RotateKernelsTest, QuarterTurnOfFourByTwoIsExact) {
  const std::vector<uint32_t> source = Labelled(4, 2);
  const auto s = [&](int x, int y) { return source[static_cast<size_t>(y) * 4 + x]; };
  const std::vector<uint32_t> expected = {0, s(3, 0), s(3, 1), 0,  //
                                          0, s(2, 0), s(2, 1), 0};
  for (size_t k = 0; k < std::size(kKernels); ++k) {
    EXPECT_EQ(Rotate(kKernels[k], source, 4, 2, 90), expected) << kKernelNames[k];
    EXPECT_EQ(Rotate(kKernels[k], source, 4, 2, 90 - 360 * 7), expected) << kKernelNames[k];
  }
}

TEST(RotateKernelsTest, WholeAndHalfTurnsAreExactCopies) {
  const int32_t width = 7, height = 5;
  const std::vector<uint32_t> source = Labelled(width, height);
  std::vector<uint32_t> mirrored(source.size());
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      mirrored[static_cast<size_t>(y) * width + x] = source[static_cast<size_t>(height - 1 - y) * width + width - 1 - x];
  for (size_t k = 0; k < std::size(kKernels); ++k) {
    for (const int32_t angle : {0, 360, -360, 720})
      EXPECT_EQ(Rotate(kKernels[k], source, width, height, angle), source) << kKernelNames[k] << " " << angle;
    for (const int32_t angle : {180, -180, 540})
      EXPECT_EQ(Rotate(kKernels[k], source, width, height, angle), mirrored) << kKernelNames[k] << " " << angle;
    EXPECT_EQ(Rotate(kKernels[k], source, width, height, -90), Rotate(kKernels[k], source, width, height, 270))
        << kKernelNames[k];
  }
}

// Every pixel whose source position lies inside the source is inside its
// row's span, and no other: checked against each position of the row.
TEST(RotateKernelsTest, RowSpansHoldExactlyThePixelsWithASource) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 300; ++trial) {
    const int32_t width = 1 + static_cast<int32_t>(random() % 40), height = 1 + static_cast<int32_t>(random() % 40);
    const int32_t angle = static_cast<int32_t>(random() % 720) - 360;
    const RotationSetup setup = SetupRotation(angle, width, height);
    for (const bool toward_zero : {false, true}) {
      for (int64_t y = 0; y < height; ++y) {
        const RowSpan span = RotationRowSpan(setup, width, height, y, toward_zero);
        for (int64_t x = 0; x < width; ++x) {
          const int64_t sx = setup.cos_f * (x - setup.half_width) - setup.sin_f * (y - setup.half_height) +
                             65536 * setup.half_width;
          const int64_t sy = setup.sin_f * (x - setup.half_width) + setup.cos_f * (y - setup.half_height) +
                             65536 * setup.half_height;
          const int64_t px = toward_zero ? sx / 65536 : sx >> 16, py = toward_zero ? sy / 65536 : sy >> 16;
          const bool inside = px >= 0 && px < width && py >= 0 && py < height;
          ASSERT_EQ(inside, x >= span.first && x <= span.last)
              << width << "x" << height << " angle " << angle << " row " << y << " column " << x;
        }
      }
    }
  }
}

// The kernels written pixel by pixel from their rules, without spans: the
// source position of each output pixel in 16.16, the tested nearest pixel
// (fill outside), the span kernel's pixel rounded toward zero (left alone
// outside), the bilinear mix of the four neighbours when all lie inside.
std::vector<uint32_t> ReferenceRotate(int kernel, const std::vector<uint32_t>& source, int32_t width, int32_t height,
                                      int32_t angle, uint32_t before) {
  const RotationSetup s = SetupRotation(angle, width, height);
  std::vector<uint32_t> out(source.size(), before);
  const auto at = [&](int64_t x, int64_t y) { return source[static_cast<size_t>(y * width + x)]; };
  const auto inside = [&](int64_t x, int64_t y) { return x >= 0 && x < width && y >= 0 && y < height; };
  if (s.angle == 90 || s.angle == 270) kernel = 0;
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; ++x) {
      uint32_t& pixel = out[static_cast<size_t>(y * width + x)];
      if (s.angle == 0 || s.angle == 180) {
        pixel = s.angle == 0 ? at(x, y) : at(width - 1 - x, height - 1 - y);
        continue;
      }
      const int64_t sx = s.cos_f * (x - s.half_width) - s.sin_f * (y - s.half_height) + 65536 * s.half_width;
      const int64_t sy = s.sin_f * (x - s.half_width) + s.cos_f * (y - s.half_height) + 65536 * s.half_height;
      if (kernel == 1) {
        if (inside(sx / 65536, sy / 65536)) pixel = at(sx / 65536, sy / 65536);
        continue;
      }
      if (!inside(sx >> 16, sy >> 16)) {
        pixel = 0;
        continue;
      }
      if (kernel == 0) {
        pixel = at(sx >> 16, sy >> 16);
        continue;
      }
      const int64_t x0 = sx >> 16, y0 = sy >> 16, x1 = (sx + std::abs(s.cos_f)) >> 16, y1 = (sy + std::abs(s.sin_f)) >> 16;
      if (inside(x1, y1)) {
        pixel = BilinearPixelScalar(at(x0, y0), at(x1, y0), at(x0, y1), at(x1, y1), static_cast<int>((sx >> 8) & 255),
                                    static_cast<int>((sy >> 8) & 255));
      }
    }
  }
  return out;
}

TEST(RotateKernelsTest, KernelsMatchTheirPixelRules) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 400; ++trial) {
    const int32_t width = 1 + static_cast<int32_t>(random() % 33), height = 1 + static_cast<int32_t>(random() % 33);
    std::vector<uint32_t> source(static_cast<size_t>(width) * height);
    for (uint32_t& pixel : source) pixel = random();
    const int32_t angle = trial % 5 == 0 ? static_cast<int32_t>(random()) : static_cast<int32_t>(random() % 720) - 360;
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(Rotate(kKernels[k], source, width, height, angle, 0x5A5A5A5Au),
                ReferenceRotate(k, source, width, height, angle, 0x5A5A5A5Au))
          << kKernelNames[k] << " " << width << "x" << height << " angle " << angle;
    }
  }
}

// Outside the picture the nearest and bilinear kernels write the fill; the
// span kernel leaves the output as it was. Inside, an even colour stays
// even under every kernel.
TEST(RotateKernelsTest, UncoveredPixelsAreFilledOrLeft) {
  const int32_t width = 30, height = 20;
  const std::vector<uint32_t> even(static_cast<size_t>(width) * height, 0x80406020u);
  for (const int32_t angle : {30, 45, 135, 200, 333}) {
    for (size_t k = 0; k < std::size(kKernels); ++k) {
      const std::vector<uint32_t> out = Rotate(kKernels[k], even, width, height, angle);
      size_t filled = 0, left = 0, coloured = 0;
      for (const uint32_t pixel : out) {
        filled += pixel == 0 ? 1 : 0;
        left += pixel == 0xCDCDCDCDu ? 1 : 0;
        coloured += pixel == 0x80406020u ? 1 : 0;
      }
      EXPECT_EQ(filled + left + coloured, out.size()) << kKernelNames[k] << " " << angle;
      EXPECT_GT(coloured, out.size() / 3) << kKernelNames[k] << " " << angle;
      if (kKernels[k] == RotateNearestSpan) {
        EXPECT_EQ(filled, 0u) << angle;
        EXPECT_GT(left, 0u) << angle;
      } else {
        EXPECT_GT(filled, 0u) << kKernelNames[k] << " " << angle;
      }
    }
  }
}

// The bilinear kernel mixes a pixel with the one |cos| to its right and
// |sin| below in 8-bit fractions: a step from 0 to 255 between two columns
// gives values in between along the edge.
TEST(RotateKernelsTest, BilinearBlendsNeighbours) {
  const int32_t width = 16, height = 16;
  std::vector<uint32_t> source(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) source[static_cast<size_t>(y) * width + x] = x < 8 ? 0xFF000000u : 0xFFFFFFFFu;
  const std::vector<uint32_t> out = Rotate(RotateBilinear, source, width, height, 10, 0);
  bool between = false;
  for (const uint32_t pixel : out) {
    const uint32_t blue = pixel & 0xFF;
    between |= blue > 0 && blue < 255 && (pixel >> 24) == 0xFF && ((pixel >> 8) & 0xFF) == blue;
  }
  EXPECT_TRUE(between);
  const std::vector<uint32_t> nearest = Rotate(RotateNearest, source, width, height, 10, 0);
  for (const uint32_t pixel : nearest) EXPECT_TRUE(pixel == 0 || pixel == 0xFF000000u || pixel == 0xFFFFFFFFu);
}

// The four-channel mix gives the scalar reference's bytes: every fraction
// pair against extreme and random neighbours.
TEST(RotateKernelsTest, FourChannelMixMatchesTheScalarOne) {
  std::mt19937 random(3);
  const uint32_t kExtremes[] = {0, 0xFFFFFFFFu, 0x00FF00FFu, 0xFF00FF00u, 0x80808080u, 0x01FE7F80u};
  for (int fy = 0; fy < 256; ++fy) {
    for (int fx = 0; fx < 256; ++fx) {
      uint32_t p[4];
      for (uint32_t& pixel : p) pixel = random() % 4 == 0 ? kExtremes[random() % std::size(kExtremes)] : random();
      ASSERT_EQ(BilinearPixelSse2(p[0], p[1], p[2], p[3], fx, fy), BilinearPixelScalar(p[0], p[1], p[2], p[3], fx, fy))
          << std::hex << p[0] << " " << p[1] << " " << p[2] << " " << p[3] << std::dec << " fx " << fx << " fy " << fy;
    }
  }
  // A worked channel: top 10 + (200 - 10)·128 >> 8 = 105, bottom 50 + (0 - 50)·128 >> 8 = 25,
  // then 105 + (25 - 105)·64 >> 8 = 85.
  EXPECT_EQ(BilinearPixelScalar(10, 200, 50, 0, 128, 64), 85u);
}

// Sizes that disagree draw nothing.
TEST(RotateKernelsTest, RefusesAnOutputOfAnotherSize) {
  const std::vector<uint32_t> source = Labelled(4, 4);
  for (const RotateKernel kernel : kKernels) {
    std::vector<uint32_t> out(16, 7);
    kernel(reinterpret_cast<uint8_t*>(out.data()), reinterpret_cast<const uint8_t*>(source.data()), 4, 4, 4, 3, 45,
           Fill());
    EXPECT_EQ(out, std::vector<uint32_t>(16, 7));
  }
}

}  // namespace
}  // namespace qv
