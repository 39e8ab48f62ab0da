/*
 * Runs a four-pass effect by writing directly into the shared device state that later draws read.
 * Setters only store parameters by name; BeginPass and CommitChanges go through ApplyPass, which
 * turns the stored values into shader constants, texture bindings, sampler states and a pointer to
 * one of the pixel functions. The calls nest: SetTechnique, Begin, then BeginPass, draws and
 * EndPass for each pass, then End. Begin can snapshot the state that passes overwrite, and End
 * puts it back. The device is held weakly, so an effect never keeps it alive.
 */
#include "platform/software_gpu/gpu_effect.h"

#include <algorithm>
#include <cstring>

#include "platform/software_gpu/gpu_device_core.h"
#include "platform/software_gpu/gpu_pixel_lanes.h"

namespace qv::platform::gpu {
namespace {

// Parameter slots.
enum FloatParameter { kAlphaVal, kFadeVal, kFadeVal2, kTexSize, kTexDiffU, kSharpN, kFloatCount };
// Listed in the order of FloatParameter, because the index FindName returns here is used directly
// as the index into floats_.
constexpr std::string_view kFloatNames[kFloatCount] = {"QV_AlphaVal", "QV_FadeVal",  "QV_FadeVal2",
                                                       "QV_TexSize",  "QV_TexDiffU", "SharpN"};
// Entry i names textures_[i], which is bound to kSamplerRegister[i].
constexpr std::string_view kTextureNames[3] = {"QV_Texture1", "QV_Texture2", "QV_Texture3"};
// Samp1, Samp2 and Samp3 sit on these sampler registers.
constexpr uint32_t kSamplerRegister[3] = {0, 1, 2};

// Pass0, the second mask: the layer L crossfaded toward the second layer M
// in all four channels, then the alpha times QV_AlphaVal.
// c0 = QV_AlphaVal, c1 = QV_FadeVal, c2 = 1 − QV_FadeVal.
ColorF CrossfadePass(const ShaderContext& x, float u, float v) {
  const ColorF l = SampleTexture(x.samplers[0], u, v);
  const ColorF m = SampleTexture(x.samplers[1], u, v);
  const float fade = x.constants[1][0], keep = x.constants[2][0];
  // With fade 0.25 and keep 0.75, l.r = 0.8 and m.r = 0.4 give 0.6 + 0.1 = 0.7.
  ColorF out{l.r * keep + m.r * fade, l.g * keep + m.g * fade, l.b * keep + m.b * fade, l.a * keep + m.a * fade};
  out.a *= x.constants[0][0];
  return out;
}

// Pass1, the soft rule mask: L's colour, with its alpha kept where the
// mask M is dark enough: L.a · saturate((fade − ½·M.r) · fade2) · alpha.
// c0 = QV_AlphaVal, c1 = QV_FadeVal, c2 = QV_FadeVal2.
ColorF RuleMaskPass(const ShaderContext& x, float u, float v) {
  const ColorF l = SampleTexture(x.samplers[0], u, v);
  const ColorF m = SampleTexture(x.samplers[1], u, v);
  // With fade 0.75 and fade2 2, a mask value of 0.5 gives (0.75 − 0.25) · 2 = 1 and keeps the
  // layer whole, while a mask value of 1 gives (0.75 − 0.5) · 2 = 0.5. A larger fade2 makes the
  // edge between kept and cut steeper.
  const float weight = Saturate((x.constants[1][0] - 0.5f * m.r) * x.constants[2][0]);
  return {l.r, l.g, l.b, l.a * weight * x.constants[0][0]};
}

// Pass2: an unsharp mask of the point-sampled texture, one texel
// (1 / QV_TexSize) to each side, of strength SharpN.
// c0 = QV_TexSize, c1 = SharpN.
ColorF SharpenPass(const ShaderContext& x, float u, float v) {
  const SamplerView& s = x.samplers[2];
  // The same step serves both axes, so it is one texel in each only for a square texture of side
  // QV_TexSize. A size of zero or less gives step 0: all the neighbours equal the centre and the
  // sharpening cancels out.
  const float d = x.constants[0][0] > 0.0f ? 1.0f / x.constants[0][0] : 0.0f, k = x.constants[1][0];
  const ColorF c = SampleTexture(s, u, v);
  const ColorF n[4] = {SampleTexture(s, u - d, v), SampleTexture(s, u + d, v), SampleTexture(s, u, v - d),
                       SampleTexture(s, u, v + d)};
  // The weights sum to 1, so flat areas keep their value. With k = 0.5, a centre of 0.6 among
  // neighbours of 0.5 becomes 0.6 · 3 − 0.5 · 4 · 0.5 = 0.8. Alpha is taken from the centre
  // unsharpened.
  auto sharp = [&](float centre, float a, float b, float e, float f) {
    return Saturate(centre * (1.0f + 4.0f * k) - k * (a + b + e + f));
  };
  return {sharp(c.r, n[0].r, n[1].r, n[2].r, n[3].r), sharp(c.g, n[0].g, n[1].g, n[2].g, n[3].g),
          sharp(c.b, n[0].b, n[1].b, n[2].b, n[3].b), c.a};
}

// Pass3: the point-sampled texture averaged with itself QV_TexDiffU to the
// right. c0 = QV_TexDiffU.
ColorF SmearPass(const ShaderContext& x, float u, float v) {
  const SamplerView& s = x.samplers[2];
  // Near the right edge the clamped sampler returns the last column for b, so no colour from the
  // left side bleeds in.
  const ColorF a = SampleTexture(s, u, v), b = SampleTexture(s, u + x.constants[0][0], v);
  return {(a.r + b.r) * 0.5f, (a.g + b.g) * 0.5f, (a.b + b.b) * 0.5f, (a.a + b.a) * 0.5f};
}

// The two layer passes four pixels at a time: the same operations.
void CrossfadePass4(const ShaderContext& x, const float (&u)[4], const float (&v)[4], ColorF (&out)[4]) {
  const __m128 us = Loadx4(u), vs = Loadx4(v);
  const Lanes l = SampleTexturex4(x.samplers[0], us, vs);
  const Lanes m = SampleTexturex4(x.samplers[1], us, vs);
  const __m128 fade = _mm_set1_ps(x.constants[1][0]), keep = _mm_set1_ps(x.constants[2][0]);
  // Multiplies and adds in the order of CrossfadePass; a different order could round differently
  // and make the two paths disagree in the last bit.
  auto mix = [&](__m128 a, __m128 b) { return _mm_add_ps(_mm_mul_ps(a, keep), _mm_mul_ps(b, fade)); };
  StoreLanes({mix(l.r, m.r), mix(l.g, m.g), mix(l.b, m.b), _mm_mul_ps(mix(l.a, m.a), _mm_set1_ps(x.constants[0][0]))},
             out);
}

void RuleMaskPass4(const ShaderContext& x, const float (&u)[4], const float (&v)[4], ColorF (&out)[4]) {
  const __m128 us = Loadx4(u), vs = Loadx4(v);
  const Lanes l = SampleTexturex4(x.samplers[0], us, vs);
  const Lanes m = SampleTexturex4(x.samplers[1], us, vs);
  const __m128 weight = Clamp01x4(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(x.constants[1][0]), _mm_mul_ps(_mm_set1_ps(0.5f), m.r)),
                                             _mm_set1_ps(x.constants[2][0])));
  // Grouped as (l.a · weight) · alpha, as the scalar expression evaluates from left to right.
  StoreLanes({l.r, l.g, l.b, _mm_mul_ps(_mm_mul_ps(l.a, weight), _mm_set1_ps(x.constants[0][0]))}, out);
}

// Indexed by pass number. ApplyPass gives the device a pointer into this table, so the entries
// need static lifetime. A null last member means the pass has only the one-pixel function.
constexpr PixelShader kPassShaders[4] = {{"Pass0", CrossfadePass, CrossfadePass4},
                                         {"Pass1", RuleMaskPass, RuleMaskPass4},
                                         {"Pass2", SharpenPass, nullptr},
                                         {"Pass3", SmearPass, nullptr}};
constexpr uint32_t kPassCount = 4;

int32_t FindName(std::string_view name, const std::string_view* names, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (names[i] == name) return i;
  }
  return -1;
}

// Overwrites five states of one register and leaves the rest of its row alone. Clamping keeps
// filtering and the offset samples of the later passes from wrapping to the opposite edge.
void SetSampler(DeviceCore& c, uint32_t reg, TextureFilter filter) {
  uint32_t* s = c.sampler_states[reg];
  s[static_cast<size_t>(SamplerState::kMagFilter)] = static_cast<uint32_t>(filter);
  s[static_cast<size_t>(SamplerState::kMinFilter)] = static_cast<uint32_t>(filter);
  s[static_cast<size_t>(SamplerState::kMipFilter)] = static_cast<uint32_t>(TextureFilter::kNone);
  s[static_cast<size_t>(SamplerState::kAddressU)] = static_cast<uint32_t>(TextureAddress::kClamp);
  s[static_cast<size_t>(SamplerState::kAddressV)] = static_cast<uint32_t>(TextureAddress::kClamp);
}

// Looks the handle up on each application, so a null handle, a texture released since SetTexture
// or one outside the default pool binds as 0 rather than failing the pass.
void BindTexture(DeviceCore& c, uint32_t reg, GpuTexture texture) {
  const TextureObject* t = c.FindTexture(texture.id);
  c.bound_textures[reg] = (t != nullptr && t->pool == GpuPool::kDefault) ? texture.id : 0;
}

}  // namespace

// What Begin saves and End puts back: everything a pass changes.
struct EffectSavedState {
  const PixelShader* shader = nullptr;
  uint32_t textures[3] = {};
  uint32_t samplers[3][static_cast<size_t>(SamplerState::kCount)] = {};
  float constants[kShaderConstants][4] = {};
};

GpuEffect::GpuEffect(std::weak_ptr<DeviceCore> device) : device_(std::move(device)) {}
// Defined here, where EffectSavedState is complete, because destroying the unique_ptr to it needs
// the full type.
GpuEffect::~GpuEffect() = default;

EffectTechnique GpuEffect::GetTechniqueByName(std::string_view name) const {
  return name == kLayerTechniqueName ? EffectTechnique{0} : EffectTechnique{};
}

GpuResult GpuEffect::SetTechnique(EffectTechnique technique) {
  // An index of −1, which GetTechniqueByName returns for an unknown name, is refused here. The
  // technique cannot change between Begin and End.
  if (device_.expired() || technique.index != 0 || begun_) return GpuResult::kInvalidCall;
  technique_ = technique.index;
  return GpuResult::kOk;
}

GpuResult GpuEffect::Begin(uint32_t* passes, uint32_t flags) {
  auto core = device_.lock();
  // Flag bits other than kEffectDoNotSaveState are refused, and a refused call leaves *passes
  // unwritten.
  if (!core || technique_ < 0 || begun_ || (flags & ~kEffectDoNotSaveState) != 0) return GpuResult::kInvalidCall;
  if (passes != nullptr) *passes = kPassCount;
  saved_.reset();
  // Without a snapshot saved_ stays null, which is how End knows to leave the device as the last
  // pass set it.
  if ((flags & kEffectDoNotSaveState) == 0) {
    saved_ = std::make_unique<EffectSavedState>();
    saved_->shader = core->pixel_shader;
    for (uint32_t i = 0; i < 3; ++i) {
      const uint32_t reg = kSamplerRegister[i];
      saved_->textures[i] = core->bound_textures[reg];
      std::memcpy(saved_->samplers[i], core->sampler_states[reg], sizeof saved_->samplers[i]);
    }
    std::memcpy(saved_->constants, core->shader_constants, sizeof saved_->constants);
  }
  begun_ = true;
  return GpuResult::kOk;
}

// Needs pass_ in 0 to 3, which both callers ensure. It rewrites the whole setup of the pass each
// time, so CommitChanges also picks up changed textures, not just floats.
GpuResult GpuEffect::ApplyPass() {
  auto core = device_.lock();
  if (!core) return GpuResult::kInvalidCall;
  DeviceCore& c = *core;
  float constants[3] = {0, 0, 0};
  switch (pass_) {
    case 0:
      constants[0] = floats_[kAlphaVal];
      constants[1] = floats_[kFadeVal];
      constants[2] = 1.0f - floats_[kFadeVal];  // computed by the effect before the pass
      break;
    case 1:
      constants[0] = floats_[kAlphaVal];
      constants[1] = floats_[kFadeVal];
      constants[2] = floats_[kFadeVal2];
      break;
    case 2:
      constants[0] = floats_[kTexSize];
      constants[1] = floats_[kSharpN];
      break;
    default:
      constants[0] = floats_[kTexDiffU];
      break;
  }
  // Passes 0 and 1 read registers 0 and 1, passes 2 and 3 only register 2; registers a pass does
  // not read keep their earlier bindings.
  if (pass_ <= 1) {
    for (uint32_t i = 0; i < 2; ++i) {
      BindTexture(c, kSamplerRegister[i], textures_[i]);
      SetSampler(c, kSamplerRegister[i], TextureFilter::kLinear);
    }
  } else {
    BindTexture(c, kSamplerRegister[2], textures_[2]);
    SetSampler(c, kSamplerRegister[2], TextureFilter::kPoint);
  }
  // Each scalar fills all four components of its register. Three registers are written in every
  // pass, so those a pass does not use become 0 instead of keeping values from the pass before.
  for (uint32_t i = 0; i < 3; ++i) {
    c.shader_constants[i][0] = constants[i];
    c.shader_constants[i][1] = c.shader_constants[i][2] = c.shader_constants[i][3] = constants[i];
  }
  c.pixel_shader = &kPassShaders[pass_];
  return GpuResult::kOk;
}

GpuResult GpuEffect::BeginPass(uint32_t pass) {
  auto core = device_.lock();
  if (!core || !begun_ || pass_ >= 0 || pass >= kPassCount) return GpuResult::kInvalidCall;
  // Taken after the validity checks, so refused calls are not counted. An injected failure returns
  // before pass_ is set: no pass is open and the device is untouched.
  if (GpuResult f = core->faults->Take(GpuCall::kBeginPass); f != GpuResult::kOk) return f;
  // Set before ApplyPass, which reads it to choose the constants, bindings and shader.
  pass_ = static_cast<int32_t>(pass);
  return ApplyPass();
}

GpuResult GpuEffect::CommitChanges() {
  if (device_.expired() || pass_ < 0) return GpuResult::kInvalidCall;
  return ApplyPass();
}

GpuResult GpuEffect::EndPass() {
  if (device_.expired() || pass_ < 0) return GpuResult::kInvalidCall;
  // Only closes the pass; its shader, textures and constants stay on the device until another pass
  // or End replaces them.
  pass_ = -1;
  return GpuResult::kOk;
}

GpuResult GpuEffect::End() {
  auto core = device_.lock();
  if (!core || !begun_) return GpuResult::kInvalidCall;
  // Also closes a pass that is still open, so End works without a preceding EndPass.
  pass_ = -1;
  begun_ = false;
  if (saved_) {
    core->pixel_shader = saved_->shader;
    for (uint32_t i = 0; i < 3; ++i) {
      const uint32_t reg = kSamplerRegister[i];
      // A texture released since Begin stays unbound.
      core->bound_textures[reg] = core->FindTexture(saved_->textures[i]) ? saved_->textures[i] : 0;
      std::memcpy(core->sampler_states[reg], saved_->samplers[i], sizeof saved_->samplers[i]);
    }
    // Restores the full constant array, including registers the caller changed itself between
    // Begin and End.
    std::memcpy(core->shader_constants, saved_->constants, sizeof saved_->constants);
    saved_.reset();
  }
  return GpuResult::kOk;
}

GpuResult GpuEffect::SetTexture(std::string_view parameter, GpuTexture texture) {
  if (device_.expired()) return GpuResult::kInvalidCall;
  const int32_t i = FindName(parameter, kTextureNames, 3);
  if (i < 0) return GpuResult::kNotFound;
  // Only the handle is stored; whether it names a usable texture is decided in BindTexture at the
  // next BeginPass or CommitChanges.
  textures_[static_cast<size_t>(i)] = texture;
  return GpuResult::kOk;
}

GpuResult GpuEffect::SetFloat(std::string_view parameter, float value) {
  if (device_.expired()) return GpuResult::kInvalidCall;
  const int32_t i = FindName(parameter, kFloatNames, kFloatCount);
  if (i < 0) return GpuResult::kNotFound;
  floats_[static_cast<size_t>(i)] = value;
  return GpuResult::kOk;
}

GpuResult GpuEffect::GetFloat(std::string_view parameter, float* value) const {
  if (value == nullptr) return GpuResult::kInvalidCall;
  // Reads the value stored by SetFloat, which the device may not have received yet.
  const int32_t i = FindName(parameter, kFloatNames, kFloatCount);
  if (i < 0) return GpuResult::kNotFound;
  *value = floats_[static_cast<size_t>(i)];
  return GpuResult::kOk;
}

GpuResult CreateShaderEffect(GpuDevice& device, std::unique_ptr<GpuEffect>* effect) {
  if (effect == nullptr) return GpuResult::kInvalidCall;
  // Cleared first, so after an injected failure the caller holds null rather than an earlier
  // effect.
  effect->reset();
  if (GpuResult f = device.core()->faults->Take(GpuCall::kCreateEffect); f != GpuResult::kOk) return f;
  *effect = std::make_unique<GpuEffect>(device.core());
  return GpuResult::kOk;
}

}  // namespace qv::platform::gpu
