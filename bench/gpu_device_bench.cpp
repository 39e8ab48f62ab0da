// The software 3D device filling a 1280 x 720 target the way the layer
// renderer draws a full-screen textured layer: tiles of 512 x 256 as
// two-triangle strips with the half-pixel offset, linear filtering, clamp
// addressing, and the normal mode's states (texture colour, texture alpha
// times the opacity in the texture factor, source alpha over inverse
// source alpha). Beside it the same layer through the soft rule-mask pass
// of the layer effect, through point filtering, and in the multiply mode
// (two stages, the general path). Figures in Mpx/s of
// the target; compare them with the compositor's normal blend
// (compositor_bench, per layer).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_report.h"
#include "platform/software_gpu/gpu_device.h"
#include "platform/software_gpu/gpu_effect.h"

namespace qv {
namespace {

using namespace platform::gpu;

// Builds one scene per benchmark: a software device with a 1280 x 720 back buffer, plus random
// tiles, grey masks and a white tile uploaded once through system memory. Each timed iteration
// then draws one frame, which clears the target, sets the states for the chosen fill and draws the
// tile grid. Device states persist between frames, so the normal states are set first every time
// and the other fills are layered on top. The run's rate is stored as a counter, which the report
// reads back by benchmark name and checks against a single target.
constexpr uint32_t kWidth = 1280, kHeight = 720, kTileW = 512, kTileH = 256;
constexpr int kRepetitions = 9;

enum class Fill { kNormalLinear, kNormalPoint, kRuleMask, kMultiply };

struct Scene {
  // Members are destroyed in reverse order, so the effect goes before the device it was created
  // on, and the device before its system.
  std::unique_ptr<GpuSystem> system = CreateGpuSystem();
  std::unique_ptr<GpuDevice> device;
  std::unique_ptr<GpuEffect> effect;
  // Parallel arrays: masks[i] covers the same screen tile as tiles[i], in the row-by-row order
  // Draw walks.
  std::vector<GpuTexture> tiles, masks;
  GpuTexture white;

  Scene() {
    PresentParameters p;
    p.back_buffer_width = kWidth;
    p.back_buffer_height = kHeight;
    if (system->CreateDevice(0, 1, VertexProcessing::kHardware, p, &device) != GpuResult::kOk) std::abort();
    GpuVertexDeclaration declaration;
    device->CreateVertexDeclaration(kQuadVertexElements, &declaration);
    device->SetVertexDeclaration(declaration);
    CreateShaderEffect(*device, &effect);
    effect->SetTechnique(effect->GetTechniqueByName(kLayerTechniqueName));
    // With culling off, both triangles of a strip are drawn whichever way their corners wind.
    device->SetRenderState(RenderState::kCullMode, static_cast<uint32_t>(CullMode::kNone));
    device->SetRenderState(RenderState::kAlphaBlendEnable, 1);
    // A fixed, non-zero seed gives the same texels in every run; a xorshift state of zero would
    // stay zero for good.
    uint64_t x = 88172645463325252ull;
    auto next = [&] { x ^= x << 13; x ^= x >> 7; x ^= x << 17; return static_cast<uint32_t>(x); };
    // The bounds round up: 3 columns by 3 rows, 9 tiles covering 1536 x 768, so the right and
    // bottom tiles overhang the target. Draw must use the same bounds and order, because it
    // indexes the tiles with a running counter.
    for (uint32_t ty = 0; ty * kTileH < kHeight; ++ty) {
      for (uint32_t tx = 0; tx * kTileW < kWidth; ++tx) {
        // All 32 bits are random, alpha included, so blending meets every kind of opacity rather
        // than long opaque or clear runs.
        tiles.push_back(Upload([&] { return next(); }));
        // The multiplication copies the grey level into all three colour bytes: 0x80 becomes
        // 0xFF808080.
        masks.push_back(Upload([&] { const uint32_t g = next() & 0xFF; return 0xFF000000u | g * 0x010101u; }));
      }
    }
    white = Upload([] { return 0xFFFFFFFFu; });
  }

  template <class Pixel>
  GpuTexture Upload(Pixel pixel) {
    // The pixels are written to a lockable system-memory surface and copied from there into level
    // 0 of the default-pool texture. The two surfaces are released here; the texture handle passes
    // to the caller.
    GpuTexture t;
    GpuSurface staging, level;
    device->CreateTexture(kTileW, kTileH, 1, GpuUsage::kRenderTarget, GpuFormat::kA8R8G8B8, GpuPool::kDefault, &t);
    device->CreateOffscreenPlainSurface(kTileW, kTileH, GpuFormat::kA8R8G8B8, GpuPool::kSystemMemory, &staging);
    LockedRect locked;
    device->LockRect(staging, &locked);
    for (uint32_t y = 0; y < kTileH; ++y) {
      // Rows are stepped by the pitch the lock returned, in bytes, which need not equal 512 x 4.
      auto* row = reinterpret_cast<uint32_t*>(locked.bits + static_cast<size_t>(y) * locked.pitch);
      for (uint32_t i = 0; i < kTileW; ++i) row[i] = pixel();
    }
    device->UnlockRect(staging);
    device->GetSurfaceLevel(t, 0, &level);
    device->UpdateSurface(staging, nullptr, level, nullptr);
    device->Release(level);
    device->Release(staging);
    return t;
  }

  // Also undoes what SetMultiplyStates changed. Stage 0's second colour argument is left alone,
  // since selecting argument 1 ignores it.
  void SetNormalStates(TextureFilter filter) {
    GpuDevice& d = *device;
    for (uint32_t s = 0; s < 2; ++s) {
      d.SetSamplerState(s, SamplerState::kMagFilter, static_cast<uint32_t>(filter));
      d.SetSamplerState(s, SamplerState::kMinFilter, static_cast<uint32_t>(filter));
      d.SetSamplerState(s, SamplerState::kAddressU, static_cast<uint32_t>(TextureAddress::kClamp));
      d.SetSamplerState(s, SamplerState::kAddressV, static_cast<uint32_t>(TextureAddress::kClamp));
    }
    // The opacity sits in the factor's alpha byte. A texel alpha of 128 becomes 128 x 200 / 255,
    // about 100.
    d.SetRenderState(RenderState::kTextureFactor, 200u << 24);
    d.SetTextureStageState(0, TextureStageState::kColorOp, static_cast<uint32_t>(TextureOp::kSelectArg1));
    d.SetTextureStageState(0, TextureStageState::kColorArg1, kArgTexture);
    d.SetTextureStageState(0, TextureStageState::kAlphaOp, static_cast<uint32_t>(TextureOp::kModulate));
    d.SetTextureStageState(0, TextureStageState::kAlphaArg1, kArgTexture);
    d.SetTextureStageState(0, TextureStageState::kAlphaArg2, kArgTFactor);
    d.SetTextureStageState(1, TextureStageState::kColorOp, static_cast<uint32_t>(TextureOp::kSelectArg1));
    d.SetTextureStageState(1, TextureStageState::kColorArg1, kArgTexture);
    d.SetTextureStageState(1, TextureStageState::kAlphaOp, static_cast<uint32_t>(TextureOp::kDisable));
    // Ends the stage chain after stage 1; the multiply mode relies on this as well.
    d.SetTextureStageState(2, TextureStageState::kColorOp, static_cast<uint32_t>(TextureOp::kDisable));
    d.SetRenderState(RenderState::kSrcBlend, static_cast<uint32_t>(BlendFactor::kSrcAlpha));
    d.SetRenderState(RenderState::kDestBlend, static_cast<uint32_t>(BlendFactor::kInvSrcAlpha));
    d.SetRenderState(RenderState::kBlendOp, static_cast<uint32_t>(BlendOp::kAdd));
  }

  // The multiply mode: the layer toward white by its own alpha, then the
  // target times it.
  void SetMultiplyStates() {
    // Call after SetNormalStates: the sampler states, stage 0's alpha modulation, the disabled
    // stage 2 and the additive blend operation are all inherited from it.
    GpuDevice& d = *device;
    d.SetTextureStageState(0, TextureStageState::kColorOp, static_cast<uint32_t>(TextureOp::kModulate));
    d.SetTextureStageState(0, TextureStageState::kColorArg1, kArgDiffuse);
    d.SetTextureStageState(0, TextureStageState::kColorArg2, kArgTexture);
    d.SetTextureStageState(0, TextureStageState::kAlphaArg1, kArgDiffuse);
    d.SetTextureStageState(0, TextureStageState::kAlphaArg2, kArgTexture);
    // Mixes stage 0's colour with the white texture by stage 0's alpha: colour 100 at alpha 128
    // gives about 177, and alpha 0 gives pure white.
    d.SetTextureStageState(1, TextureStageState::kColorOp, static_cast<uint32_t>(TextureOp::kBlendCurrentAlpha));
    d.SetTextureStageState(1, TextureStageState::kColorArg1, kArgCurrent);
    d.SetTextureStageState(1, TextureStageState::kColorArg2, kArgTexture);
    d.SetTextureStageState(1, TextureStageState::kAlphaOp, static_cast<uint32_t>(TextureOp::kSelectArg1));
    d.SetTextureStageState(1, TextureStageState::kAlphaArg1, kArgCurrent);
    // The source term is dropped and the target is scaled by the source colour, so a white source
    // leaves the target unchanged.
    d.SetRenderState(RenderState::kSrcBlend, static_cast<uint32_t>(BlendFactor::kZero));
    d.SetRenderState(RenderState::kDestBlend, static_cast<uint32_t>(BlendFactor::kSrcColor));
  }

  void Draw(Fill fill) {
    GpuDevice& d = *device;
    d.BeginScene();
    d.Clear(kClearTarget, 0xFF204060, 1.0f, 0);
    effect->Begin(nullptr, 0);
    SetNormalStates(fill == Fill::kNormalPoint ? TextureFilter::kPoint : TextureFilter::kLinear);
    d.SetPixelShader(nullptr);
    // Begun after the pixel shader is cleared; clearing it later would remove any shader the pass
    // had set.
    if (fill == Fill::kRuleMask) effect->BeginPass(1);
    if (fill == Fill::kMultiply) SetMultiplyStates();
    size_t i = 0;
    for (uint32_t ty = 0; ty * kTileH < kHeight; ++ty) {
      for (uint32_t tx = 0; tx * kTileW < kWidth; ++tx, ++i) {
        // Direct3D 9 style pixel centres lie on whole coordinates. Starting at -0.5 puts pixel 0
        // at u = 0.5 / 512, the centre of texel 0, so tiles map one texel to one pixel.
        const float l = static_cast<float>(tx * kTileW) - 0.5f, t = static_cast<float>(ty * kTileH) - 0.5f;
        const float r = l + kTileW, b = t + kTileH;
        QuadVertex v[4];
        // Strip order is bottom left, bottom right, top left, top right, each as x, y, u, v; the
        // two triangles share the middle pair.
        const float corners[4][4] = {{l, b, 0, 1}, {r, b, 1, 1}, {l, t, 0, 0}, {r, t, 1, 0}};
        for (int k = 0; k < 4; ++k) {
          v[k].x = corners[k][0];
          v[k].y = corners[k][1];
          // 0xC8 is 200 in every channel. The multiply mode takes its opacity from here, while the
          // normal states read the texture factor instead.
          v[k].diffuse = 0xC8C8C8C8;
          v[k].tex[0][0] = corners[k][2];
          v[k].tex[0][1] = corners[k][3];
        }
        d.SetTexture(0, tiles[i]);
        d.SetTexture(1, fill == Fill::kRuleMask ? masks[i] : (fill == Fill::kMultiply ? white : GpuTexture{}));
        if (fill == Fill::kRuleMask) {
          effect->SetTexture("QV_Texture1", tiles[i]);
          effect->SetTexture("QV_Texture2", masks[i]);
          effect->SetFloat("QV_AlphaVal", 200.0f / 256.0f);
          effect->SetFloat("QV_FadeVal", 128.0f * 129.0f / 65536.0f);
          effect->SetFloat("QV_FadeVal2", 8.0f);
          // The parameters change for each tile inside a pass already begun, so they are committed
          // before the draw call.
          effect->CommitChanges();
        }
        d.DrawPrimitiveUP(PrimitiveType::kTriangleStrip, 2, v, sizeof(QuadVertex));
      }
    }
    // Closes only the pass that the rule-mask fill opened, before the effect and the scene are
    // ended.
    if (fill == Fill::kRuleMask) effect->EndPass();
    effect->End();
    d.EndScene();
  }
};

void BM_Fill(benchmark::State& state, Fill fill) {
  Scene scene;
  for (auto _ : state) scene.Draw(fill);
  state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6,
                                               benchmark::Counter::kIsRate);
}
// Report finds its figures by these names, so a rename has to be made in both places.
BENCHMARK_CAPTURE(BM_Fill, normal_linear, Fill::kNormalLinear)->Name("gpu_fill_720p_normal_linear")
    ->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->UseRealTime();
BENCHMARK_CAPTURE(BM_Fill, normal_point, Fill::kNormalPoint)->Name("gpu_fill_720p_normal_point")
    ->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->UseRealTime();
BENCHMARK_CAPTURE(BM_Fill, rule_mask, Fill::kRuleMask)->Name("gpu_fill_720p_rule_mask")
    ->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->UseRealTime();
BENCHMARK_CAPTURE(BM_Fill, multiply, Fill::kMultiply)->Name("gpu_fill_720p_multiply")
    ->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->UseRealTime();

void Report(const bench::RecordingReporter& runs) {
  bench::PrintHeading("The software 3D device, one processor, medians (1280 x 720 per frame)");
  // A 60 Hz frame leaves 16.7 ms; one full-screen layer should take at most
  // a quarter of it: 0.92 Mpx in 4.2 ms is 221 Mpx/s.
  for (const char* name : {"gpu_fill_720p_normal_linear", "gpu_fill_720p_normal_point", "gpu_fill_720p_rule_mask",
                           "gpu_fill_720p_multiply"}) {
    // The final true makes 221 a floor to reach, not a ceiling, and the same floor applies to all
    // four fills.
    bench::PrintCheck(name, runs.Counter(name, "Mpx/s"), "Mpx/s", 221.0, true);
  }
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) { return qv::bench::RunAndReport(argc, argv, qv::Report); }
