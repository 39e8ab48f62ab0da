// The helper library beside the device: matrices, surface loads with
// format conversion and dithering, and textures from BMP images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "platform/software_gpu/gpu_helpers.h"
#include "tests/platform/gpu_test_support.h"

namespace qv::platform::gpu {
namespace {

using testing::GpuBench;

// Checks the helper library against numbers worked out by hand. The matrix cases need no device:
// they push points through each matrix and compare within 1e-5, since a float quarter turn leaves
// a cosine near 1e-8 instead of zero. The surface and image tests use a GpuBench: they fill pixels
// in memory, let the helper convert them, then draw the resulting texture one texel per pixel and
// compare the target read back. Both also pass input the helper must refuse.
void ExpectNear(const Vector3& got, const Vector3& want) {
  EXPECT_NEAR(got.x, want.x, 1e-5f);
  EXPECT_NEAR(got.y, want.y, 1e-5f);
  EXPECT_NEAR(got.z, want.z, 1e-5f);
}

// Points are row vectors, so the left factor of a product acts first: in "translate then rotate"
// the origin moves to (1, 0, 0) and the quarter turn takes it to (0, 1, 0). The orthographic cases
// map the edges of an 800 x 600 view to ±1: 400 / (800 / 2) = 1 and 300 / (600 / 2) = 1.
TEST(GpuHelpersTest, MatricesMovePointsAsTheRendererExpects) {
  constexpr float kQuarter = std::numbers::pi_v<float> / 2;
  struct Case {
    const char* name;
    Matrix4 m;
    Vector3 in, want;
  } cases[] = {
      {"identity", MatrixIdentity(), {1, 2, 3}, {1, 2, 3}},
      {"translation", MatrixTranslation(10, -2, 0.5f), {1, 2, 3}, {11, 0, 3.5f}},
      {"scaling", MatrixScaling(2, 3, 4), {1, 2, 3}, {2, 6, 12}},
      // Left-handed: a quarter turn about z takes x to y.
      {"rotation about z", MatrixRotationZ(kQuarter), {1, 0, 0}, {0, 1, 0}},
      {"roll alone", MatrixRotationYawPitchRoll(0, 0, kQuarter), {1, 0, 0}, {0, 1, 0}},
      {"yaw alone", MatrixRotationYawPitchRoll(kQuarter, 0, 0), {1, 0, 0}, {0, 0, -1}},
      {"pitch alone", MatrixRotationYawPitchRoll(0, kQuarter, 0), {0, 1, 0}, {0, 0, 1}},
      // Roll first, then pitch, then yaw: x → y → z → −x... as products.
      {"roll then pitch then yaw", MatrixRotationYawPitchRoll(kQuarter, kQuarter, kQuarter), {1, 0, 0}, {1, 0, 0}},
      {"translate then rotate", MatrixMultiply(MatrixTranslation(1, 0, 0), MatrixRotationZ(kQuarter)), {0, 0, 0},
       {0, 1, 0}},
      {"orthographic corner", MatrixOrthoLH(800, 600, 0, 1), {400, 300, 1}, {1, 1, 1}},
      {"off-centre orthographic", MatrixOrthoOffCenterLH(0, 800, 600, 0, 0, 1), {0, 0, 0}, {-1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectNear(TransformCoord(c.in, c.m), c.want);
  }
  // The view of the E-mote transforms: the eye goes to the origin and
  // looks down +z; up (0, −1, 0) becomes +y.
  const Matrix4 view = MatrixLookAtLH({-0.5f, 0.5f, 300}, {-0.5f, 0.5f, 299}, {0, -1, 0});
  ExpectNear(TransformCoord({-0.5f, 0.5f, 300}, view), {0, 0, 0});
  ExpectNear(TransformCoord({-0.5f, 0.5f, 299}, view), {0, 0, 1});
  // This point lies one unit from the eye along the up vector, so it must land on +y although its
  // world y is the smaller one.
  ExpectNear(TransformCoord({-0.5f, -0.5f, 300}, view), {0, 1, 0});
}

// 32-bit pixels into a 16-bit surface: each channel to the nearest of 16
// steps; with diffusion dithering a flat grey keeps its mean instead of
// moving to the nearest step.
TEST(GpuHelpersTest, SurfaceLoadConvertsToSixteenBits) {
  GpuBench b(4, 4);
  GpuDevice& d = *b.device;
  // 64 x 64 pixels give the dithered mean enough samples to settle; the bench's own 4 x 4 target
  // matters only for the draw further down.
  constexpr uint32_t kSide = 64;
  GpuSurface src, dst;
  ASSERT_EQ(d.CreateOffscreenPlainSurface(kSide, kSide, GpuFormat::kA8R8G8B8, GpuPool::kSystemMemory, &src),
            GpuResult::kOk);
  ASSERT_EQ(d.CreateOffscreenPlainSurface(kSide, kSide, GpuFormat::kA4R4G4B4, GpuPool::kSystemMemory, &dst),
            GpuResult::kOk);
  LockedRect locked;
  ASSERT_EQ(d.LockRect(src, &locked), GpuResult::kOk);
  for (uint32_t y = 0; y < kSide; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(locked.bits + static_cast<size_t>(y) * locked.pitch);
    for (uint32_t x = 0; x < kSide; ++x) row[x] = 0xFF7A7A7A;  // 122: 7.18 of 15 steps
  }
  // Written after the fill, which would overwrite it. Its four channels differ, so a swapped
  // channel shows in the packed word.
  reinterpret_cast<uint32_t*>(locked.bits)[0] = 0x11EE8807;  // nearest steps 1, 14, 8, 0
  d.UnlockRect(src);

  // Returns the mean red of dst as a fraction of 1 and hands the first pixel back through `first`.
  // Red is bits 8 to 11 of the 16-bit word. The odd first pixel stays out of the sum, hence the
  // start at x = 1 in row 0 and the divisor 64 · 64 − 1 = 4095.
  auto mean_red = [&](uint32_t* first) {
    LockedRect l;
    EXPECT_EQ(d.LockRect(dst, &l), GpuResult::kOk);
    *first = *reinterpret_cast<uint16_t*>(l.bits);
    double sum = 0;
    for (uint32_t y = 0; y < kSide; ++y) {
      const auto* row = reinterpret_cast<const uint16_t*>(l.bits + static_cast<size_t>(y) * l.pitch);
      for (uint32_t x = y == 0 ? 1 : 0; x < kSide; ++x) sum += ((row[x] >> 8) & 15) / 15.0;
    }
    d.UnlockRect(dst);
    return sum / (kSide * kSide - 1);
  };
  uint32_t first = 0;
  ASSERT_EQ(LoadSurfaceFromSurface(d, dst, nullptr, src, nullptr, kFilterBox), GpuResult::kOk);
  // 122 · 15 / 255 = 7.18, so without dithering the flat pixels land on step 7.
  EXPECT_NEAR(mean_red(&first), 7 / 15.0, 1e-9);
  EXPECT_EQ(first, 0x1E80u);
  ASSERT_EQ(LoadSurfaceFromSurface(d, dst, nullptr, src, nullptr, kFilterBox | kFilterDitherDiffusion),
            GpuResult::kOk);
  // 122/255 is 0.4784 and 7/15 is 0.4667; the gap of 0.0118 is about six times the tolerance, so
  // an undithered result would fail here.
  EXPECT_NEAR(mean_red(&first), 122 / 255.0, 0.002);

  // A 16-bit texture samples each step as the 8-bit value step · 17.
  GpuTexture t16;
  ASSERT_EQ(d.CreateTexture(kSide, kSide, 1, GpuUsage::kRenderTarget, GpuFormat::kA4R4G4B4, GpuPool::kDefault, &t16),
            GpuResult::kOk);
  GpuSurface level;
  ASSERT_EQ(d.GetSurfaceLevel(t16, 0, &level), GpuResult::kOk);
  ASSERT_EQ(LoadSurfaceFromSurface(d, level, nullptr, src, nullptr, kFilterBox), GpuResult::kOk);
  d.SetTexture(0, t16);
  // With blending off the target takes the source pixel as it is, its alpha of 0x11 included.
  d.SetRenderState(RenderState::kAlphaBlendEnable, 0);
  QuadVertex v[4];
  GpuBench::Quad(v, 0, 0, kSide, kSide, 0xFFFFFFFF);  // its first 4 x 4 texels land on the target
  ASSERT_EQ(b.DrawQuad(v), GpuResult::kOk);
  const std::vector<uint32_t> out = b.ReadBack();
  // Steps 1, 14, 8 and 0 times 17 are 0x11, 0xEE, 0x88 and 0x00: the blue of 7 is lost in the
  // 16-bit step. The flat grey comes back as 7 · 17 = 0x77.
  EXPECT_EQ(out[0], 0x11EE8800u);
  EXPECT_EQ(out[1], 0xFF777777u);

  // A null rectangle stands for the whole surface, so this asks for 64 x 64 pixels in 2 x 2.
  const GpuRect small{0, 0, 2, 2};
  EXPECT_EQ(LoadSurfaceFromSurface(d, dst, &small, src, nullptr, kFilterBox), GpuResult::kNotAvailable)
      << "no scaling";
  EXPECT_EQ(LoadSurfaceFromSurface(d, dst, nullptr, src, nullptr, 0x77), GpuResult::kInvalidCall);
  EXPECT_EQ(LoadSurfaceFromSurface(d, dst, nullptr, GpuSurface{999}, nullptr, kFilterBox), GpuResult::kInvalidCall);
  d.Release(level);
  d.Release(t16);
}

// Builds a 32-bit uncompressed BMP: a 14-byte file header, a 40-byte info header, then the pixels
// from offset 54. Four-byte pixels need no row padding. A negative height marks the rows as stored
// top first.
std::vector<uint8_t> Bmp(int32_t width, int32_t height, const std::vector<uint32_t>& rows_in_file_order) {
  std::vector<uint8_t> out(54);
  // Writes little-endian into bytes that must already exist, so the pixel loop grows the vector
  // before each call.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<uint32_t>(54 + rows_in_file_order.size() * 4));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  out[26] = 1;
  out[28] = 32;
  for (uint32_t p : rows_in_file_order) {
    out.resize(out.size() + 4);
    put32(out.size() - 4, p);
  }
  return out;
}

// Each refused image breaks one thing in an otherwise plain file. INT32_MIN has no positive
// counterpart in 32 bits, so negating it as a top-down height would overflow; offset 200 lies
// beyond the 58 bytes of a one-pixel file.
TEST(GpuHelpersTest, TextureFromBmpImage) {
  GpuBench b(2, 2);
  GpuDevice& d = *b.device;
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    std::vector<uint32_t> want;  // top row first; empty: refused
  } cases[] = {
      {"bottom-up", Bmp(2, 2, {1, 2, 3, 4}), {3, 4, 1, 2}},
      {"top-down", Bmp(2, -2, {1, 2, 3, 4}), {1, 2, 3, 4}},
      {"truncated", [] { auto i = Bmp(2, 2, {1, 2, 3, 4}); i.pop_back(); return i; }(), {}},
      {"not a BMP", [] { auto i = Bmp(2, 2, {1, 2, 3, 4}); i[0] = 'P'; return i; }(), {}},
      {"24 bits", [] { auto i = Bmp(2, 2, {1, 2, 3, 4}); i[28] = 24; return i; }(), {}},
      {"compressed", [] { auto i = Bmp(2, 2, {1, 2, 3, 4}); i[30] = 1; return i; }(), {}},
      {"zero width", Bmp(0, 2, {}), {}},
      {"hostile height", Bmp(2, INT32_MIN, {1, 2, 3, 4}), {}},
      {"data offset past the end", [] { auto i = Bmp(1, 1, {1}); i[10] = 200; return i; }(), {}},
      {"headers only", [] { auto i = Bmp(1, 1, {1}); i.resize(20); return i; }(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GpuTexture t;
    const GpuResult r = CreateTextureFromImageInMemory(d, c.image.data(), c.image.size(), GpuUsage::kNone,
                                                       GpuFormat::kA8R8G8B8, GpuPool::kDefault, &t);
    if (c.want.empty()) {
      // A refusal must also leave the handle null, so a caller has nothing to release.
      EXPECT_EQ(r, GpuResult::kInvalidCall);
      EXPECT_FALSE(t);
      continue;
    }
    ASSERT_EQ(r, GpuResult::kOk);
    d.SetTexture(0, t);
    // The test pixels 1 to 4 have alpha 0; source-alpha blending would make them vanish.
    d.SetRenderState(RenderState::kAlphaBlendEnable, 0);
    QuadVertex v[4];
    GpuBench::Quad(v, 0, 0, 2, 2, 0xFFFFFFFF);
    ASSERT_EQ(b.DrawQuad(v), GpuResult::kOk);
    EXPECT_EQ(b.ReadBack(), c.want);
    d.Release(t);
  }
}

}  // namespace
}  // namespace qv::platform::gpu
