// Drawing on the software 3D device: pixel centres and the half-pixel
// offset, coverage without gaps or overlaps, the blend equation, the
// texture-stage cascade, clipping, and the span walk against the
// pixel-by-pixel reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/software_gpu/gpu_raster.h"
#include "tests/platform/gpu_test_support.h"

namespace qv::platform::gpu {
namespace {

using testing::GpuBench;

constexpr uint32_t kSentinel = 0x12345678;

std::vector<uint32_t> RandomPixels(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> out(n);
  for (uint32_t& p : out) p = rng();
  return out;
}

// The texture's own colour and alpha, written as they are.
void CopyTextureStates(GpuBench& b) {
  b.SelectStage0(kArgTexture);
  b.device->SetRenderState(RenderState::kAlphaBlendEnable, 0);
}

void SetFilter(GpuDevice& d, TextureFilter filter) {
  for (SamplerState s : {SamplerState::kMagFilter, SamplerState::kMinFilter}) {
    d.SetSamplerState(0, s, static_cast<uint32_t>(filter));
  }
  d.SetSamplerState(0, SamplerState::kAddressU, static_cast<uint32_t>(TextureAddress::kClamp));
  d.SetSamplerState(0, SamplerState::kAddressV, static_cast<uint32_t>(TextureAddress::kClamp));
}

struct OneToOneCase {
  uint32_t tw, th;
  int32_t x, y;
  TextureFilter filter;
};

// A quad placed the renderer's way (half a pixel up and left) over a
// texture of its own size puts every texel exactly on one pixel and touches
// no pixel outside, with point and with linear filtering, for sizes that
// divide evenly and sizes that do not.
TEST(GpuDrawTest, OneToOneQuadReproducesItsTextureExactly) {
  const OneToOneCase cases[] = {
      {16, 16, 0, 0, TextureFilter::kPoint},   {16, 16, 0, 0, TextureFilter::kLinear},
      {37, 23, 5, 9, TextureFilter::kLinear},  {300, 7, 0, 40, TextureFilter::kLinear},
      {512, 256, 3, 1, TextureFilter::kLinear}, {1, 1, 63, 63, TextureFilter::kLinear},
      {61, 59, 2, 3, TextureFilter::kPoint},
  };
  for (const OneToOneCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.tw << "x" << c.th << " at " << c.x << "," << c.y << " filter "
                                      << static_cast<int>(c.filter));
    GpuBench b(c.tw + 70, c.th + 70);
    const std::vector<uint32_t> texels = RandomPixels(static_cast<size_t>(c.tw) * c.th, c.tw * 7919 + c.th);
    const GpuTexture t = b.Texture(c.tw, c.th, texels);
    CopyTextureStates(b);
    SetFilter(*b.device, c.filter);
    ASSERT_EQ(b.device->SetTexture(0, t), GpuResult::kOk);
    ASSERT_EQ(b.device->BeginScene(), GpuResult::kOk);
    ASSERT_EQ(b.device->Clear(kClearTarget, kSentinel, 1.0f, 0), GpuResult::kOk);
    b.device->EndScene();
    QuadVertex v[4];
    GpuBench::Quad(v, static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.tw),
                   static_cast<float>(c.th), 0xFFFFFFFF);
    ASSERT_EQ(b.DrawQuad(v), GpuResult::kOk);
    const std::vector<uint32_t> out = b.ReadBack();
    int wrong = 0;
    for (uint32_t y = 0; y < b.height; ++y) {
      for (uint32_t x = 0; x < b.width; ++x) {
        const bool inside = x >= static_cast<uint32_t>(c.x) && x < c.x + c.tw && y >= static_cast<uint32_t>(c.y) &&
                            y < c.y + c.th;
        const uint32_t want = inside ? texels[(y - c.y) * c.tw + (x - c.x)] : kSentinel;
        if (out[y * b.width + x] != want && ++wrong < 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << out[y * b.width + x] << " not " << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// Without the half-pixel offset a linearly filtered quad samples between
// texels: pixel centres lie on integer coordinates, texel centres on halves.
TEST(GpuDrawTest, QuadWithoutHalfPixelOffsetFallsBetweenTexels) {
  GpuBench b(4, 1);
  const GpuTexture t = b.Texture(4, 1, {0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF});
  CopyTextureStates(b);
  SetFilter(*b.device, TextureFilter::kLinear);
  b.device->SetTexture(0, t);
  QuadVertex v[4];
  GpuBench::Quad(v, 0.5f, 0.5f, 4, 1, 0xFFFFFFFF);  // corners on integers
  ASSERT_EQ(b.DrawQuad(v), GpuResult::kOk);
  const std::vector<uint32_t> out = b.ReadBack();
  // Pixel 0 is clamped onto texel 0; the others are halfway between two.
  EXPECT_EQ(out[0], 0xFF000000u);
  EXPECT_EQ(out[1], 0xFF808080u);
  EXPECT_EQ(out[2], 0xFF808080u);
  EXPECT_EQ(out[3], 0xFF808080u);
}

// Quads that share edges at arbitrary fractions, drawn with additive
// blending, cover every pixel of their union exactly once: the top-left
// rule leaves neither gaps nor double-drawn seams.
TEST(GpuDrawTest, AdjacentQuadsCoverEachPixelOnce) {
  GpuBench b(64, 48);
  GpuDevice& d = *b.device;
  b.SelectStage0(kArgDiffuse);
  d.SetRenderState(RenderState::kAlphaBlendEnable, 1);
  d.SetRenderState(RenderState::kSrcBlend, static_cast<uint32_t>(BlendFactor::kOne));
  d.SetRenderState(RenderState::kDestBlend, static_cast<uint32_t>(BlendFactor::kOne));
  const float xs[] = {2.0f, 9.5f, 17.0f, 17.75f, 30.0625f, 41.5f, 60.2f};
  const float ys[] = {1.7f, 8.5f, 20.0f, 33.3f, 45.0f};
  ASSERT_EQ(d.BeginScene(), GpuResult::kOk);
  for (size_t i = 0; i + 1 < std::size(xs); ++i) {
    for (size_t j = 0; j + 1 < std::size(ys); ++j) {
      QuadVertex v[4];
      GpuBench::Quad(v, xs[i] + 0.5f, ys[j] + 0.5f, xs[i + 1] - xs[i], ys[j + 1] - ys[j], 0x01010101);
      ASSERT_EQ(d.DrawPrimitiveUP(PrimitiveType::kTriangleStrip, 2, v, sizeof(QuadVertex)), GpuResult::kOk);
    }
  }
  d.EndScene();
  const std::vector<uint32_t> out = b.ReadBack();
  for (uint32_t y = 0; y < b.height; ++y) {
    for (uint32_t x = 0; x < b.width; ++x) {
      // A centre (x, y) belongs to [start, end) of the edges: a centre on
      // the left edge (x 2) is in, one on the bottom edge (y 45) is out.
      const bool inside = x >= 2.0f && x < 60.2f && y >= 1.7f && y < 45.0f;
      ASSERT_EQ(out[y * b.width + x], inside ? 0x01010101u : 0u) << x << "," << y;
    }
  }
}

struct BlendCase {
  const char* name;
  bool enable;
  BlendFactor src, dest;
  BlendOp op;
  uint32_t want;
};

// Every blend factor and operation on one source and one destination
// colour chosen in fifths, with the expected bytes worked out by hand:
// S = (a .2, r .8, g .4, b 0), D = (a .6, r .2, g 1, b .4).
TEST(GpuDrawTest, BlendFactorsAndOperations) {
  using F = BlendFactor;
  using O = BlendOp;
  const BlendCase cases[] = {
      {"off", false, F::kOne, F::kZero, O::kAdd, 0x33CC6600},
      {"keep destination", true, F::kZero, F::kOne, O::kAdd, 0x9933FF66},
      {"source only", true, F::kOne, F::kZero, O::kAdd, 0x33CC6600},
      {"normal", true, F::kSrcAlpha, F::kInvSrcAlpha, O::kAdd, 0x8552E052},
      {"add", true, F::kSrcAlpha, F::kOne, O::kAdd, 0xA35CFF66},
      {"subtract", true, F::kSrcAlpha, F::kOne, O::kRevSubtract, 0x8F0AEB66},
      {"multiply", true, F::kZero, F::kSrcColor, O::kAdd, 0x1F296600},
      {"screen", true, F::kInvDestColor, F::kOne, O::kAdd, 0xADD6FF66},
      {"lighten", true, F::kOne, F::kOne, O::kMax, 0x99CCFF66},
      {"darken", true, F::kOne, F::kOne, O::kMin, 0x33336600},
      {"min ignores factors", true, F::kZero, F::kZero, O::kMin, 0x33336600},
      {"exclusion", true, F::kInvDestColor, F::kInvSrcColor, O::kAdd, 0x8FAD9966},
      {"destination colour", true, F::kDestColor, F::kZero, O::kAdd, 0x1F296600},
      {"destination alpha", true, F::kDestAlpha, F::kInvDestAlpha, O::kAdd, 0x5C8FA329},
      {"subtract destination", true, F::kOne, F::kOne, O::kSubtract, 0x00990000},
      {"saturated source alpha", true, F::kSrcAlphaSat, F::kZero, O::kAdd, 0x33291400},
  };
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(c.name);
    GpuBench b(3, 2);
    GpuDevice& d = *b.device;
    b.SelectStage0(kArgDiffuse);
    ASSERT_EQ(d.SetRenderState(RenderState::kAlphaBlendEnable, c.enable ? 1 : 0), GpuResult::kOk);
    ASSERT_EQ(d.SetRenderState(RenderState::kSrcBlend, static_cast<uint32_t>(c.src)), GpuResult::kOk);
    ASSERT_EQ(d.SetRenderState(RenderState::kDestBlend, static_cast<uint32_t>(c.dest)), GpuResult::kOk);
    ASSERT_EQ(d.SetRenderState(RenderState::kBlendOp, static_cast<uint32_t>(c.op)), GpuResult::kOk);
    d.BeginScene();
    d.Clear(kClearTarget, 0x9933FF66, 1.0f, 0);
    d.EndScene();
    QuadVertex v[4];
    GpuBench::Quad(v, 1, 0, 1, 1, 0x33CC6600);
    ASSERT_EQ(b.DrawQuad(v), GpuResult::kOk);
    const std::vector<uint32_t> out = b.ReadBack();
    EXPECT_EQ(out[1], c.want) << std::hex << out[1];
    EXPECT_EQ(out[0], 0x9933FF66u);  // neighbours untouched
    EXPECT_EQ(out[4], 0x9933FF66u);
  }
}

struct StageCase {
  const char* name;
  // Stage 0 and stage 1: colour op, arg1, arg2, alpha op, arg1, arg2.
  uint32_t s0[6];
  uint32_t s1[6];
  bool white_on_stage1;
  uint32_t want;
};

// The texture-stage cascade on texel T = (a .6, r .8, g .4, b 1) and
// vertex colour V = (a .6, r .4, g .8, b .2), texture factor alpha .2,
// written without blending; expected bytes worked out by hand.
TEST(GpuDrawTest, TextureStageCascade) {
  constexpr auto kSel1 = static_cast<uint32_t>(TextureOp::kSelectArg1);
  constexpr auto kMod = static_cast<uint32_t>(TextureOp::kModulate);
  constexpr auto kOff = static_cast<uint32_t>(TextureOp::kDisable);
  constexpr auto kAdd = static_cast<uint32_t>(TextureOp::kAdd);
  constexpr auto kSub = static_cast<uint32_t>(TextureOp::kSubtract);
  constexpr auto kBlendCur = static_cast<uint32_t>(TextureOp::kBlendCurrentAlpha);
  constexpr auto kMod2 = static_cast<uint32_t>(TextureOp::kModulate2x);
  const StageCase cases[] = {
      {"modulate texture and diffuse", {kMod, kArgTexture, kArgDiffuse, kMod, kArgTexture, kArgDiffuse},
       {kOff, 0, 0, kOff, 0, 0}, false, 0x5C525233},
      // The normal layer mode: stage 1 reads a texture that is not bound,
      // which ends the cascade with stage 0's result.
      {"texture with factor alpha", {kSel1, kArgTexture, 0, kMod, kArgTexture, kArgTFactor},
       {kSel1, kArgTexture, 0, kOff, 0, 0}, false, 0x1FCC66FF},
      // The multiply mode: toward white where the layer is transparent.
      {"blend toward white by current alpha", {kMod, kArgDiffuse, kArgTexture, kMod, kArgDiffuse, kArgTexture},
       {kBlendCur, kArgCurrent, kArgTexture, kSel1, kArgCurrent, 0}, true, 0x5CC1C1B6},
      {"add", {kAdd, kArgTexture, kArgDiffuse, kSel1, kArgDiffuse, 0}, {kOff, 0, 0, kOff, 0, 0}, false, 0x99FFFFFF},
      {"subtract", {kSub, kArgTexture, kArgDiffuse, kSel1, kArgDiffuse, 0}, {kOff, 0, 0, kOff, 0, 0}, false,
       0x996600CC},
      {"modulate twice", {kMod2, kArgTexture, kArgDiffuse, kSel1, kArgTexture, 0}, {kOff, 0, 0, kOff, 0, 0}, false,
       0x99A3A366},
      {"complement", {kSel1, kArgTexture | kArgComplement, 0, kSel1, kArgTexture | kArgComplement, 0},
       {kOff, 0, 0, kOff, 0, 0}, false, 0x66339900},
      {"alpha replicate", {kSel1, kArgTexture | kArgAlphaReplicate, 0, kSel1, kArgTexture, 0}, {kOff, 0, 0, kOff, 0, 0},
       false, 0x99999999},
      {"alpha disabled passes current alpha", {kSel1, kArgTexture, 0, kSel1, kArgDiffuse, 0},
       {kSel1, kArgTFactor, 0, kOff, 0, 0}, false, 0x99000000},
  };
  for (const StageCase& c : cases) {
    SCOPED_TRACE(c.name);
    GpuBench b(2, 2);
    GpuDevice& d = *b.device;
    const GpuTexture texel = b.Texture(1, 1, {0x99CC66FF});
    const GpuTexture white = b.Texture(1, 1, {0xFFFFFFFF});
    d.SetTexture(0, texel);
    d.SetTexture(1, c.white_on_stage1 ? white : GpuTexture{});
    d.SetRenderState(RenderState::kTextureFactor, 0x33000000);
    d.SetRenderState(RenderState::kAlphaBlendEnable, 0);
    const TextureStageState order[6] = {TextureStageState::kColorOp,  TextureStageState::kColorArg1,
                                        TextureStageState::kColorArg2, TextureStageState::kAlphaOp,
                                        TextureStageState::kAlphaArg1, TextureStageState::kAlphaArg2};
    for (int i = 0; i < 6; ++i) {
      ASSERT_EQ(d.SetTextureStageState(0, order[i], c.s0[i]), GpuResult::kOk);
      ASSERT_EQ(d.SetTextureStageState(1, order[i], c.s1[i]), GpuResult::kOk);
    }
    QuadVertex v[4];
    GpuBench::Quad(v, 0, 0, 1, 1, 0x9966CC33);
    ASSERT_EQ(b.DrawQuad(v), GpuResult::kOk);
    EXPECT_EQ(b.ReadBack()[0], c.want) << std::hex << b.ReadBack()[0];
  }
}

// The viewport and, when switched on, the scissor rectangle bound both
// clears and draws.
TEST(GpuDrawTest, ViewportAndScissorClip) {
  GpuBench b(8, 8);
  GpuDevice& d = *b.device;
  b.SelectStage0(kArgDiffuse);
  ASSERT_EQ(d.SetViewport(Viewport{1, 1, 6, 6, 0, 1}), GpuResult::kOk);
  ASSERT_EQ(d.SetScissorRect(GpuRect{0, 0, 4, 8}), GpuResult::kOk);
  ASSERT_EQ(d.SetRenderState(RenderState::kScissorTestEnable, 1), GpuResult::kOk);
  d.BeginScene();
  ASSERT_EQ(d.Clear(kClearTarget, 0xFF0000FF, 1, 0), GpuResult::kOk);  // x 1..3, y 1..6
  QuadVertex v[4];
  GpuBench::Quad(v, -4, -4, 20, 3 + 4, 0xFFFF0000);  // rows up to 2
  ASSERT_EQ(d.DrawPrimitiveUP(PrimitiveType::kTriangleStrip, 2, v, sizeof(QuadVertex)), GpuResult::kOk);
  d.EndScene();
  const std::vector<uint32_t> out = b.ReadBack();
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      const bool clip = x >= 1 && x < 4 && y >= 1 && y < 7;
      const uint32_t want = !clip ? 0u : (y < 3 ? 0xFFFF0000u : 0xFF0000FFu);
      EXPECT_EQ(out[y * 8 + x], want) << x << "," << y;
    }
  }
  // Beyond the target: refused.
  EXPECT_EQ(d.SetViewport(Viewport{4, 4, 5, 1, 0, 1}), GpuResult::kInvalidCall);
}

// Culling by winding; lists, strips and fans make the same square.
TEST(GpuDrawTest, PrimitiveKindsAndCulling) {
  auto vertex = [](float x, float y) {
    QuadVertex v;
    v.x = x - 0.5f;
    v.y = y - 0.5f;
    v.diffuse = 0xFFFFFFFF;
    return v;
  };
  const QuadVertex list[6] = {vertex(0, 0), vertex(4, 0), vertex(0, 4), vertex(4, 0), vertex(4, 4), vertex(0, 4)};
  const QuadVertex strip[4] = {vertex(0, 0), vertex(4, 0), vertex(0, 4), vertex(4, 4)};
  const QuadVertex fan[4] = {vertex(0, 0), vertex(4, 0), vertex(4, 4), vertex(0, 4)};
  struct Case {
    PrimitiveType type;
    const QuadVertex* v;
    CullMode cull;
    uint32_t covered;
  } cases[] = {
      {PrimitiveType::kTriangleList, list, CullMode::kNone, 16},
      {PrimitiveType::kTriangleStrip, strip, CullMode::kNone, 16},
      {PrimitiveType::kTriangleFan, fan, CullMode::kNone, 16},
      // These run clockwise on screen: culled with kClockwise only.
      {PrimitiveType::kTriangleStrip, strip, CullMode::kCounterClockwise, 16},
      {PrimitiveType::kTriangleStrip, strip, CullMode::kClockwise, 0},
      {PrimitiveType::kTriangleList, list, CullMode::kClockwise, 0},
  };
  for (const Case& c : cases) {
    GpuBench b(6, 6);
    GpuDevice& d = *b.device;
    d.SetTextureStageState(0, TextureStageState::kColorOp, static_cast<uint32_t>(TextureOp::kSelectArg1));
    d.SetTextureStageState(0, TextureStageState::kColorArg1, kArgDiffuse);
    d.SetRenderState(RenderState::kCullMode, static_cast<uint32_t>(c.cull));
    d.BeginScene();
    ASSERT_EQ(d.DrawPrimitiveUP(c.type, 2, c.v, sizeof(QuadVertex)), GpuResult::kOk);
    d.EndScene();
    uint32_t covered = 0;
    for (uint32_t p : b.ReadBack()) covered += p != 0 ? 1 : 0;
    EXPECT_EQ(covered, c.covered) << static_cast<int>(c.type) << " cull " << static_cast<int>(c.cull);
  }
}

// The span walk and the pixel-by-pixel reference agree bit for bit over
// random triangles (with perspective, off-target corners and slivers) and
// random states of the stages, samplers and blend.
TEST(GpuDrawTest, SpanWalkMatchesReference) {
  constexpr uint32_t kW = 53, kH = 41;
  std::mt19937 rng(20261213);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  const std::vector<uint32_t> texels = RandomPixels(13 * 9, 5);
  const std::vector<uint32_t> background = RandomPixels(kW * kH, 6);
  for (int round = 0; round < 1500; ++round) {
    PipelineState st;
    for (uint32_t i = 0; i < 2; ++i) {
      StageSetup& s = st.stages[i];
      s.color_op = static_cast<TextureOp>(pick(static_cast<uint32_t>(TextureOp::kCount)));
      s.alpha_op = static_cast<TextureOp>(pick(static_cast<uint32_t>(TextureOp::kCount)));
      s.color_arg1 = pick(4) | (pick(4) == 0 ? kArgComplement : 0u);
      s.color_arg2 = pick(4) | (pick(4) == 0 ? kArgAlphaReplicate : 0u);
      s.alpha_arg1 = pick(4);
      s.alpha_arg2 = pick(4);
      s.texcoord_index = pick(2);
      SamplerView& sv = st.samplers[i];
      if (pick(5) != 0) sv.texture = TextureView{reinterpret_cast<const uint8_t*>(texels.data()), 13 * 4, 13, 9,
                                                  pick(2) ? GpuFormat::kA8R8G8B8 : GpuFormat::kX8R8G8B8};
      sv.address_u = static_cast<TextureAddress>(pick(4));
      sv.address_v = static_cast<TextureAddress>(pick(4));
      sv.mag_filter = pick(2) ? TextureFilter::kLinear : TextureFilter::kPoint;
    }
    st.texture_factor = UnpackArgb(static_cast<uint32_t>(rng()));
    st.blend = pick(4) != 0;
    st.src_blend = static_cast<BlendFactor>(pick(static_cast<uint32_t>(BlendFactor::kCount)));
    st.dest_blend = static_cast<BlendFactor>(pick(static_cast<uint32_t>(BlendFactor::kCount)));
    st.blend_op = static_cast<BlendOp>(pick(static_cast<uint32_t>(BlendOp::kCount)));
    RasterVertex v[3];
    for (RasterVertex& p : v) {
      p.x = round % 3 == 0 ? std::floor(uniform(-10, kW + 10)) - 0.5f : uniform(-10, kW + 10);
      p.y = round % 3 == 0 ? std::floor(uniform(-10, kH + 10)) - 0.5f : uniform(-10, kH + 10);
      p.rhw = round % 2 ? uniform(0.2f, 2.0f) : 1.0f;
      p.diffuse = UnpackArgb(static_cast<uint32_t>(rng()));
      for (auto& tc : p.tex) {
        tc[0] = uniform(-1.5f, 2.5f);
        tc[1] = uniform(-1.5f, 2.5f);
      }
    }
    if (round % 5 == 0) {  // one place for a whole coordinate set, as unfilled sets are
      for (RasterVertex& p : v) {
        p.tex[1][0] = 0.3f;
        p.tex[1][1] = 0.7f;
      }
    }
    std::vector<uint32_t> fast = background, reference = background;
    const GpuRect clip{static_cast<int32_t>(pick(5)), static_cast<int32_t>(pick(5)), static_cast<int32_t>(kW - pick(5)),
                       static_cast<int32_t>(kH - pick(5))};
    RasterTarget a{reinterpret_cast<uint8_t*>(fast.data()), kW * 4, kW, kH, GpuFormat::kA8R8G8B8, clip};
    RasterTarget r{reinterpret_cast<uint8_t*>(reference.data()), kW * 4, kW, kH, GpuFormat::kA8R8G8B8, clip};
    const auto cull = static_cast<CullMode>(pick(3));
    DrawTriangle(a, st, cull, v[0], v[1], v[2]);
    DrawTriangleReference(r, st, cull, v[0], v[1], v[2]);
    ASSERT_EQ(fast, reference) << "round " << round;
  }
}

// The layer renderer's normal mode, which takes a path of its own, against
// the reference: textured quads at fractional places and scales, point and
// linear filtering, opacity from the texture factor or the vertex colour,
// into targets with and without alpha.
TEST(GpuDrawTest, NormalModePathMatchesReference) {
  constexpr uint32_t kW = 67, kH = 29;
  std::mt19937 rng(7);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  const std::vector<uint32_t> texels = RandomPixels(16 * 8, 11);
  const std::vector<uint32_t> background = RandomPixels(kW * kH, 12);
  for (int round = 0; round < 200; ++round) {
    PipelineState st;
    StageSetup& s = st.stages[0];
    s.color_op = TextureOp::kSelectArg1;
    s.color_arg1 = kArgTexture;
    s.alpha_op = TextureOp::kModulate;
    s.alpha_arg1 = kArgTexture;
    s.alpha_arg2 = round % 2 ? kArgTFactor : kArgDiffuse;
    st.stages[1].color_op = TextureOp::kSelectArg1;  // reads an unbound texture: the cascade ends
    st.samplers[0].texture = TextureView{reinterpret_cast<const uint8_t*>(texels.data()), 16 * 4, 16, 8,
                                         GpuFormat::kA8R8G8B8};
    st.samplers[0].address_u = st.samplers[0].address_v = static_cast<TextureAddress>(rng() % 4);
    st.samplers[0].mag_filter = round % 3 ? TextureFilter::kLinear : TextureFilter::kPoint;
    st.texture_factor = UnpackArgb(static_cast<uint32_t>(rng()) << 24);
    st.blend = true;
    st.src_blend = BlendFactor::kSrcAlpha;
    st.dest_blend = BlendFactor::kInvSrcAlpha;
    if (round % 6 == 0) st.samplers[0].texture.format = GpuFormat::kX8R8G8B8;
    const float x = uniform(-20, kW), y = uniform(-10, kH), w = uniform(1, 90), h = uniform(1, 40);
    QuadVertex q[4];
    if (round % 7 == 0) {  // 1:1, the texels side by side
      GpuBench::Quad(q, std::floor(x), std::floor(y), 16, 8, static_cast<uint32_t>(rng()));
    } else {
      GpuBench::Quad(q, round % 4 ? std::floor(x) : x, round % 4 ? std::floor(y) : y, w, h,
                     static_cast<uint32_t>(rng()), uniform(-0.5f, 0.5f), uniform(-0.5f, 0.5f), uniform(0.5f, 1.5f),
                     uniform(0.5f, 1.5f));
    }
    const GpuFormat format = round % 5 ? GpuFormat::kA8R8G8B8 : GpuFormat::kX8R8G8B8;
    const testing::TwoWays drawn = testing::DrawQuadBothWays(st, q, kW, kH, background, format);
    ASSERT_EQ(drawn.fast, drawn.reference) << "round " << round;
  }
}

}  // namespace
}  // namespace qv::platform::gpu
