// The layer effect "QV_ShaderTest1": the soft rule mask and the second-mask
// crossfade give the renderer's numbers, Begin and End keep the device's
// states, and calls out of order or on a device that is gone are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <random>

#include "platform/software_gpu/gpu_device_core.h"
#include "platform/software_gpu/gpu_effect.h"
#include "tests/platform/gpu_test_support.h"

namespace qv::platform::gpu {
namespace {

using testing::GpuBench;

struct EffectBench : GpuBench {
  std::unique_ptr<GpuEffect> effect;
  EffectBench(uint32_t w, uint32_t h) : GpuBench(w, h) {
    EXPECT_EQ(CreateShaderEffect(*device, &effect), GpuResult::kOk);
    EXPECT_EQ(effect->SetTechnique(effect->GetTechniqueByName(kLayerTechniqueName)), GpuResult::kOk);
    device->SetRenderState(RenderState::kAlphaBlendEnable, 0);
  }

  // One 1:1 quad of `layer` through `pass`, with the parameters the layer
  // renderer sets after BeginPass.
  std::vector<uint32_t> DrawPass(uint32_t pass, GpuTexture layer, GpuTexture mask,
                                 std::initializer_list<std::pair<const char*, float>> floats) {
    EXPECT_EQ(effect->Begin(nullptr, 0), GpuResult::kOk);
    EXPECT_EQ(device->SetPixelShader(nullptr), GpuResult::kOk);
    EXPECT_EQ(effect->BeginPass(pass), GpuResult::kOk);
    device->SetTexture(0, layer);
    device->SetTexture(1, mask);
    EXPECT_EQ(effect->SetTexture("QV_Texture1", layer), GpuResult::kOk);
    EXPECT_EQ(effect->SetTexture("QV_Texture2", mask), GpuResult::kOk);
    for (const auto& [name, value] : floats) EXPECT_EQ(effect->SetFloat(name, value), GpuResult::kOk);
    EXPECT_EQ(effect->CommitChanges(), GpuResult::kOk);
    QuadVertex v[4];
    GpuBench::Quad(v, 0, 0, static_cast<float>(width), static_cast<float>(height), 0xFFFFFFFF);
    EXPECT_EQ(DrawQuad(v), GpuResult::kOk);
    EXPECT_EQ(effect->EndPass(), GpuResult::kOk);
    EXPECT_EQ(effect->End(), GpuResult::kOk);
    return ReadBack();
  }
};

// Softness 256 and rule progress 128 give QV_FadeVal = 128·129/65536: a
// mask texel of red 0.4 keeps the layer's alpha, one of red 0.6 removes
// it; the colour stays the layer's.
TEST(GpuEffectTest, SoftRuleMaskPass) {
  EffectBench b(2, 1);
  const GpuTexture layer = b.Texture(2, 1, {0xFF336699, 0xFF336699});
  const GpuTexture mask = b.Texture(2, 1, {0xFF666666, 0xFF999999});
  const float fade = 128.0f * (256 / 256 + 128) / 65536.0f;
  EXPECT_EQ(b.DrawPass(1, layer, mask, {{"QV_AlphaVal", 1.0f}, {"QV_FadeVal", fade}, {"QV_FadeVal2", 256.0f}}),
            (std::vector<uint32_t>{0xFF336699, 0x00336699}));
  // Half the opacity halves the alpha it keeps (0.5 · 255 rounds to 128).
  EXPECT_EQ(b.DrawPass(1, layer, mask, {{"QV_AlphaVal", 0.5f}, {"QV_FadeVal", fade}, {"QV_FadeVal2", 256.0f}}),
            (std::vector<uint32_t>{0x80336699, 0x00336699}));
}

// Fade 64 (QV_FadeVal 0.25) gives three quarters of the layer and one
// quarter of the second layer in all four channels, then the alpha times
// QV_AlphaVal: L = (a 1, r 1, g 0, b .8), M = (a .2, r 0, g 1, b 0).
TEST(GpuEffectTest, SecondMaskCrossfadePass) {
  EffectBench b(1, 1);
  const GpuTexture layer = b.Texture(1, 1, {0xFFFF00CC});
  const GpuTexture second = b.Texture(1, 1, {0x3300FF00});
  EXPECT_EQ(b.DrawPass(0, layer, second, {{"QV_AlphaVal", 1.0f}, {"QV_FadeVal", 0.25f}}),
            (std::vector<uint32_t>{0xCCBF4099}));
  EXPECT_EQ(b.DrawPass(0, layer, second, {{"QV_AlphaVal", 0.5f}, {"QV_FadeVal", 0.25f}}),
            (std::vector<uint32_t>{0x66BF4099}));
  EXPECT_EQ(b.DrawPass(0, layer, second, {{"QV_AlphaVal", 1.0f}, {"QV_FadeVal", 1.0f}}),
            (std::vector<uint32_t>{0x3300FF00}));
}

// Begin with flags 0 saves what the passes change; End puts it back. With
// the do-not-save flag the pass's states stay.
TEST(GpuEffectTest, BeginAndEndKeepTheDeviceStates) {
  EffectBench b(2, 2);
  GpuDevice& d = *b.device;
  const GpuTexture before = b.Texture(1, 1, {0xFF000000});
  const GpuTexture tile = b.Texture(1, 1, {0xFFFFFFFF});
  d.SetTexture(0, before);
  uint32_t passes = 0;
  ASSERT_EQ(b.effect->Begin(&passes, 0), GpuResult::kOk);
  EXPECT_EQ(passes, 4u);
  // The frame sets its samplers after Begin, as the renderer does.
  d.SetSamplerState(0, SamplerState::kMipFilter, static_cast<uint32_t>(TextureFilter::kPoint));
  b.effect->SetTexture("QV_Texture1", tile);
  ASSERT_EQ(b.effect->BeginPass(1), GpuResult::kOk);
  uint32_t value = 0;
  d.GetSamplerState(0, SamplerState::kMagFilter, &value);
  EXPECT_EQ(value, static_cast<uint32_t>(TextureFilter::kLinear));
  d.GetSamplerState(1, SamplerState::kAddressV, &value);
  EXPECT_EQ(value, static_cast<uint32_t>(TextureAddress::kClamp));
  d.GetSamplerState(0, SamplerState::kMipFilter, &value);
  EXPECT_EQ(value, static_cast<uint32_t>(TextureFilter::kNone));
  EXPECT_NE(d.GetPixelShader(), nullptr);
  EXPECT_EQ(d.GetTexture(0), tile);
  ASSERT_EQ(b.effect->EndPass(), GpuResult::kOk);
  ASSERT_EQ(b.effect->End(), GpuResult::kOk);
  EXPECT_EQ(d.GetPixelShader(), nullptr);
  EXPECT_EQ(d.GetTexture(0), before);
  d.GetSamplerState(0, SamplerState::kMagFilter, &value);
  EXPECT_EQ(value, static_cast<uint32_t>(TextureFilter::kPoint));
  d.GetSamplerState(0, SamplerState::kAddressU, &value);
  EXPECT_EQ(value, static_cast<uint32_t>(TextureAddress::kWrap));

  ASSERT_EQ(b.effect->Begin(nullptr, kEffectDoNotSaveState), GpuResult::kOk);
  ASSERT_EQ(b.effect->BeginPass(0), GpuResult::kOk);
  b.effect->EndPass();
  b.effect->End();
  EXPECT_NE(d.GetPixelShader(), nullptr);
}

TEST(GpuEffectTest, RefusesWhatItDoesNotHave) {
  EffectBench b(1, 1);
  GpuEffect& e = *b.effect;
  EXPECT_FALSE(e.GetTechniqueByName("QV_ShaderTest2"));
  EXPECT_EQ(e.SetTechnique(EffectTechnique{}), GpuResult::kInvalidCall);
  EXPECT_EQ(e.SetFloat("QV_Alpha", 1.0f), GpuResult::kNotFound);
  EXPECT_EQ(e.SetTexture("QV_Texture4", GpuTexture{}), GpuResult::kNotFound);
  float value = -1;
  EXPECT_EQ(e.SetFloat("SharpN", 2.5f), GpuResult::kOk);
  EXPECT_EQ(e.GetFloat("SharpN", &value), GpuResult::kOk);
  EXPECT_EQ(value, 2.5f);
  EXPECT_EQ(e.BeginPass(0), GpuResult::kInvalidCall) << "outside Begin";
  EXPECT_EQ(e.CommitChanges(), GpuResult::kInvalidCall) << "outside a pass";
  ASSERT_EQ(e.Begin(nullptr, 0), GpuResult::kOk);
  EXPECT_EQ(e.Begin(nullptr, 0), GpuResult::kInvalidCall);
  EXPECT_EQ(e.BeginPass(4), GpuResult::kInvalidCall);
  b.faults->Fail(GpuCall::kBeginPass, GpuResult::kDriverInternalError);
  EXPECT_EQ(e.BeginPass(1), GpuResult::kDriverInternalError);
  ASSERT_EQ(e.BeginPass(1), GpuResult::kOk);
  EXPECT_EQ(e.BeginPass(0), GpuResult::kInvalidCall) << "one pass at a time";
  EXPECT_EQ(e.EndPass(), GpuResult::kOk);
  EXPECT_EQ(e.End(), GpuResult::kOk);
  EXPECT_EQ(e.End(), GpuResult::kInvalidCall);

  b.faults->Fail(GpuCall::kCreateEffect, GpuResult::kOutOfMemory);
  std::unique_ptr<GpuEffect> other;
  EXPECT_EQ(CreateShaderEffect(*b.device, &other), GpuResult::kOutOfMemory);
  EXPECT_FALSE(other);

  // The device goes first: the effect refuses every call and faults nowhere.
  b.device.reset();
  EXPECT_EQ(e.Begin(nullptr, 0), GpuResult::kInvalidCall);
  EXPECT_EQ(e.SetFloat("QV_AlphaVal", 1.0f), GpuResult::kInvalidCall);
  EXPECT_EQ(e.End(), GpuResult::kInvalidCall);
}

// The two passes no draw of the engine uses still draw: a flat texture
// stays flat through the sharpening and the smear.
TEST(GpuEffectTest, UnusedPassesKeepAFlatTexture) {
  EffectBench b(4, 4);
  const GpuTexture flat = b.Texture(4, 4, std::vector<uint32_t>(16, 0xFF406080));
  b.effect->SetTexture("QV_Texture3", flat);
  b.effect->SetFloat("QV_TexSize", 4.0f);
  b.effect->SetFloat("SharpN", 0.5f);
  b.effect->SetFloat("QV_TexDiffU", 0.25f);
  for (uint32_t pass : {2u, 3u}) {
    EXPECT_EQ(b.DrawPass(pass, GpuTexture{}, GpuTexture{}, {}), std::vector<uint32_t>(16, 0xFF406080)) << pass;
  }
}

// The two layer passes take four pixels at a time in a span; the pixels
// are the pixel-by-pixel reference's, for random parameters, placements,
// filters and blends.
TEST(GpuEffectTest, PassSpansMatchTheReference) {
  constexpr uint32_t kW = 45, kH = 21;
  EffectBench b(4, 4);
  std::mt19937 rng(99);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  std::vector<uint32_t> layer(24 * 12), mask(24 * 12), background(kW * kH);
  for (uint32_t& p : layer) p = rng();
  for (uint32_t& p : mask) p = rng();
  for (uint32_t& p : background) p = rng();
  const GpuTexture tl = b.Texture(24, 12, layer), tm = b.Texture(24, 12, mask);
  for (int round = 0; round < 120; ++round) {
    const uint32_t pass = round % 2;
    ASSERT_EQ(b.effect->Begin(nullptr, 0), GpuResult::kOk);
    ASSERT_EQ(b.effect->BeginPass(pass), GpuResult::kOk);
    b.effect->SetTexture("QV_Texture1", tl);
    b.effect->SetTexture("QV_Texture2", tm);
    b.effect->SetFloat("QV_AlphaVal", uniform(0, 1));
    b.effect->SetFloat("QV_FadeVal", uniform(-0.2f, 1.2f));
    b.effect->SetFloat("QV_FadeVal2", uniform(0, 300));
    ASSERT_EQ(b.effect->CommitChanges(), GpuResult::kOk);
    if (round % 3 == 0) {  // point filtering
      for (uint32_t s = 0; s < 2; ++s) {
        b.device->SetSamplerState(s, SamplerState::kMagFilter, static_cast<uint32_t>(TextureFilter::kPoint));
      }
    }
    b.device->SetRenderState(RenderState::kAlphaBlendEnable, 1);
    b.device->SetRenderState(RenderState::kSrcBlend,
                             static_cast<uint32_t>(round % 4 ? BlendFactor::kSrcAlpha : BlendFactor::kOne));
    b.device->SetRenderState(RenderState::kDestBlend, static_cast<uint32_t>(BlendFactor::kInvSrcAlpha));
    PipelineState st;
    b.device->core()->BuildPipeline(&st);
    ASSERT_NE(st.shader, nullptr);
    b.effect->EndPass();
    b.effect->End();

    QuadVertex q[4];
    const bool exact = round % 5 == 0;
    GpuBench::Quad(q, std::floor(uniform(-10, kW)), std::floor(uniform(-5, kH)), exact ? 24 : uniform(2, 60),
                   exact ? 12 : uniform(2, 30), 0xFFFFFFFF, exact ? 0 : uniform(-0.3f, 0.3f),
                   exact ? 0 : uniform(-0.3f, 0.3f), exact ? 1 : uniform(0.7f, 1.3f), exact ? 1 : uniform(0.7f, 1.3f));
    const testing::TwoWays drawn = testing::DrawQuadBothWays(st, q, kW, kH, background);
    ASSERT_EQ(drawn.fast, drawn.reference) << "round " << round;
  }
}

}  // namespace
}  // namespace qv::platform::gpu
