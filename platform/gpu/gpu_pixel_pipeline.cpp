#include "platform/gpu/gpu_pixel_pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv::platform::gpu {
namespace {

constexpr float kInv255 = 1.0f / 255.0f;
constexpr float kInv15 = 1.0f / 15.0f;

float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }
uint32_t ToSteps(float x, float steps) { return static_cast<uint32_t>(Clamp01(x) * steps + 0.5f); }

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

ColorF UnpackArgb4444(uint16_t w) {
  return {static_cast<float>((w >> 8) & 15) * kInv15, static_cast<float>((w >> 4) & 15) * kInv15,
          static_cast<float>(w & 15) * kInv15, static_cast<float>(w >> 12) * kInv15};
}

// Texel index and, for linear filtering, the second texel and the weight
// of the second, in 1/256 steps.
int32_t Address(int32_t i, uint32_t size, TextureAddress mode) {
  const int32_t n = static_cast<int32_t>(size);
  switch (mode) {
    case TextureAddress::kWrap: {
      const int32_t r = i % n;
      return r < 0 ? r + n : r;
    }
    case TextureAddress::kMirror: {
      const int32_t period = 2 * n;
      int32_t r = i % period;
      if (r < 0) r += period;
      return r < n ? r : period - 1 - r;
    }
    case TextureAddress::kBorder:  // outside: the border colour, marked −1
      return (i < 0 || i >= n) ? -1 : i;
    case TextureAddress::kClamp:
    default:
      return i < 0 ? 0 : (i >= n ? n - 1 : i);
  }
}

ColorF Texel(const TextureView& t, int32_t x, int32_t y) {
  if (x < 0 || y < 0) return {0, 0, 0, 0};  // border colour: transparent black
  return ReadTexel(t, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

// Texel coordinates are taken in doubles of the float u, v so that the
// products are exact; positions far outside any texture are held to a range
// the integer texel index can carry.
double TexelCoordinate(float u, uint32_t size) {
  const double t = static_cast<double>(u) * static_cast<double>(size);
  return std::clamp(t, -1.0e9, 1.0e9);
}

ColorF SelectOperand(uint32_t arg, const ColorF& diffuse, const ColorF& current, const ColorF& texture,
                     const ColorF& factor) {
  ColorF v;
  switch (arg & kArgSourceMask) {
    case kArgDiffuse: v = diffuse; break;
    case kArgCurrent: v = current; break;
    case kArgTexture: v = texture; break;
    case kArgTFactor: v = factor; break;
    default: v = current; break;
  }
  if (arg & kArgAlphaReplicate) v = {v.a, v.a, v.a, v.a};
  if (arg & kArgComplement) v = {1.0f - v.r, 1.0f - v.g, 1.0f - v.b, 1.0f - v.a};
  return v;
}

// One operation on one channel.
float Operate(TextureOp op, float a1, float a2, float diffuse_alpha, float texture_alpha, float factor_alpha,
              float current_alpha) {
  switch (op) {
    case TextureOp::kSelectArg1: return a1;
    case TextureOp::kSelectArg2: return a2;
    case TextureOp::kModulate: return a1 * a2;
    case TextureOp::kModulate2x: return Clamp01(a1 * a2 * 2.0f);
    case TextureOp::kModulate4x: return Clamp01(a1 * a2 * 4.0f);
    case TextureOp::kAdd: return Clamp01(a1 + a2);
    case TextureOp::kAddSigned: return Clamp01(a1 + a2 - 0.5f);
    case TextureOp::kSubtract: return Clamp01(a1 - a2);
    case TextureOp::kBlendDiffuseAlpha: return a1 * diffuse_alpha + a2 * (1.0f - diffuse_alpha);
    case TextureOp::kBlendTextureAlpha: return a1 * texture_alpha + a2 * (1.0f - texture_alpha);
    case TextureOp::kBlendFactorAlpha: return a1 * factor_alpha + a2 * (1.0f - factor_alpha);
    case TextureOp::kBlendCurrentAlpha: return a1 * current_alpha + a2 * (1.0f - current_alpha);
    default: return a1;
  }
}

bool ReadsTexture(uint32_t arg) { return (arg & kArgSourceMask) == kArgTexture; }

bool StageReadsTexture(const StageSetup& s) {
  const bool color = s.color_op == TextureOp::kBlendTextureAlpha || ReadsTexture(s.color_arg1) ||
                     (s.color_op != TextureOp::kSelectArg1 && ReadsTexture(s.color_arg2));
  const bool alpha = s.alpha_op != TextureOp::kDisable &&
                     (s.alpha_op == TextureOp::kBlendTextureAlpha || ReadsTexture(s.alpha_arg1) ||
                      (s.alpha_op != TextureOp::kSelectArg1 && ReadsTexture(s.alpha_arg2)));
  return color || alpha;
}

float Factor(BlendFactor f, float src_channel, float dst_channel, const ColorF& src, const ColorF& dst,
             bool alpha_channel) {
  switch (f) {
    case BlendFactor::kZero: return 0.0f;
    case BlendFactor::kOne: return 1.0f;
    case BlendFactor::kSrcColor: return src_channel;
    case BlendFactor::kInvSrcColor: return 1.0f - src_channel;
    case BlendFactor::kSrcAlpha: return src.a;
    case BlendFactor::kInvSrcAlpha: return 1.0f - src.a;
    case BlendFactor::kDestAlpha: return dst.a;
    case BlendFactor::kInvDestAlpha: return 1.0f - dst.a;
    case BlendFactor::kDestColor: return dst_channel;
    case BlendFactor::kInvDestColor: return 1.0f - dst_channel;
    case BlendFactor::kSrcAlphaSat: return alpha_channel ? 1.0f : std::min(src.a, 1.0f - dst.a);
    default: return 0.0f;
  }
}

float BlendChannel(const PipelineState& st, float s, float d, const ColorF& src, const ColorF& dst,
                   bool alpha_channel) {
  switch (st.blend_op) {
    case BlendOp::kMin: return std::min(s, d);
    case BlendOp::kMax: return std::max(s, d);
    default: break;
  }
  const float fs = Factor(st.src_blend, s, d, src, dst, alpha_channel);
  const float fd = Factor(st.dest_blend, s, d, src, dst, alpha_channel);
  switch (st.blend_op) {
    case BlendOp::kSubtract: return Clamp01(s * fs - d * fd);
    case BlendOp::kRevSubtract: return Clamp01(d * fd - s * fs);
    default: return Clamp01(s * fs + d * fd);
  }
}

}  // namespace

ColorF UnpackArgb(uint32_t argb) {
  return {static_cast<float>((argb >> 16) & 255) * kInv255, static_cast<float>((argb >> 8) & 255) * kInv255,
          static_cast<float>(argb & 255) * kInv255, static_cast<float>(argb >> 24) * kInv255};
}

uint32_t PackArgb(const ColorF& c) {
  return ToSteps(c.a, 255.0f) << 24 | ToSteps(c.r, 255.0f) << 16 | ToSteps(c.g, 255.0f) << 8 | ToSteps(c.b, 255.0f);
}

ColorF ReadPixel(GpuFormat format, const uint8_t* pixel) {
  switch (format) {
    case GpuFormat::kA4R4G4B4: return UnpackArgb4444(Load16(pixel));
    case GpuFormat::kX8R8G8B8: return UnpackArgb(Load32(pixel) | 0xFF000000u);
    default: return UnpackArgb(Load32(pixel));
  }
}

void WritePixel(GpuFormat format, uint8_t* pixel, const ColorF& c) {
  if (format == GpuFormat::kA4R4G4B4) {
    const uint16_t w = static_cast<uint16_t>(ToSteps(c.a, 15.0f) << 12 | ToSteps(c.r, 15.0f) << 8 |
                                             ToSteps(c.g, 15.0f) << 4 | ToSteps(c.b, 15.0f));
    std::memcpy(pixel, &w, 2);
    return;
  }
  const uint32_t v = PackArgb(c);
  std::memcpy(pixel, &v, 4);
}

ColorF ReadTexel(const TextureView& t, uint32_t x, uint32_t y) {
  return ReadPixel(t.format, t.bits + static_cast<size_t>(y) * static_cast<size_t>(t.pitch) +
                                 static_cast<size_t>(x) * BytesPerPixel(t.format));
}

ColorF SampleTexture(const SamplerView& s, float u, float v) {
  const TextureView& t = s.texture;
  if (t.bits == nullptr || t.width == 0 || t.height == 0) return {0, 0, 0, 1};
  const double tu = TexelCoordinate(u, t.width), tv = TexelCoordinate(v, t.height);
  if (s.mag_filter != TextureFilter::kLinear && s.mag_filter != TextureFilter::kAnisotropic) {
    const int32_t x = Address(static_cast<int32_t>(std::floor(tu)), t.width, s.address_u);
    const int32_t y = Address(static_cast<int32_t>(std::floor(tv)), t.height, s.address_v);
    return Texel(t, x, y);
  }
  // Linear: the four texels around (tu − ½, tv − ½), weighed in 1/256 steps.
  const double fu = tu - 0.5, fv = tv - 0.5;
  double iu = std::floor(fu), iv = std::floor(fv);
  int32_t wu = static_cast<int32_t>(std::lround((fu - iu) * 256.0));
  int32_t wv = static_cast<int32_t>(std::lround((fv - iv) * 256.0));
  if (wu == 256) { iu += 1.0; wu = 0; }
  if (wv == 256) { iv += 1.0; wv = 0; }
  const int32_t x0 = static_cast<int32_t>(iu), y0 = static_cast<int32_t>(iv);
  const int32_t xa = Address(x0, t.width, s.address_u), xb = Address(x0 + 1, t.width, s.address_u);
  const int32_t ya = Address(y0, t.height, s.address_v), yb = Address(y0 + 1, t.height, s.address_v);
  const ColorF c00 = Texel(t, xa, ya);
  if (wu == 0 && wv == 0) return c00;
  const ColorF c10 = Texel(t, xb, ya), c01 = Texel(t, xa, yb), c11 = Texel(t, xb, yb);
  const float au = static_cast<float>(wu) / 256.0f, av = static_cast<float>(wv) / 256.0f;
  auto mix = [&](float p00, float p10, float p01, float p11) {
    const float top = p00 + (p10 - p00) * au;
    const float bottom = p01 + (p11 - p01) * au;
    return top + (bottom - top) * av;
  };
  return {mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g), mix(c00.b, c10.b, c01.b, c11.b),
          mix(c00.a, c10.a, c01.a, c11.a)};
}

ColorF ShadePixel(const PipelineState& st, const ColorF& diffuse, const float (*tex)[2]) {
  if (st.shader != nullptr && st.shader->shade != nullptr) {
    const ShaderContext context{st.samplers, st.constants};
    return st.shader->shade(context, tex[0][0], tex[0][1]);
  }
  ColorF current = diffuse;
  const ColorF& factor = st.texture_factor;
  for (uint32_t i = 0; i < kTextureStages; ++i) {
    const StageSetup& s = st.stages[i];
    if (s.color_op == TextureOp::kDisable) break;
    const SamplerView& sampler = st.samplers[i];
    if (sampler.texture.bits == nullptr && StageReadsTexture(s)) break;
    ColorF texture{0, 0, 0, 1};
    if (sampler.texture.bits != nullptr) {
      const uint32_t tc = s.texcoord_index < kTextureStages ? s.texcoord_index : 0;
      texture = SampleTexture(sampler, tex[tc][0], tex[tc][1]);
    }
    const ColorF c1 = SelectOperand(s.color_arg1, diffuse, current, texture, factor);
    const ColorF c2 = SelectOperand(s.color_arg2, diffuse, current, texture, factor);
    ColorF next;
    next.r = Operate(s.color_op, c1.r, c2.r, diffuse.a, texture.a, factor.a, current.a);
    next.g = Operate(s.color_op, c1.g, c2.g, diffuse.a, texture.a, factor.a, current.a);
    next.b = Operate(s.color_op, c1.b, c2.b, diffuse.a, texture.a, factor.a, current.a);
    if (s.alpha_op == TextureOp::kDisable) {
      next.a = current.a;  // alpha passes through a stage whose alpha is off
    } else {
      const ColorF a1 = SelectOperand(s.alpha_arg1, diffuse, current, texture, factor);
      const ColorF a2 = SelectOperand(s.alpha_arg2, diffuse, current, texture, factor);
      next.a = Operate(s.alpha_op, a1.a, a2.a, diffuse.a, texture.a, factor.a, current.a);
    }
    current = next;
  }
  return current;
}

ColorF BlendColors(const PipelineState& st, const ColorF& src_in, const ColorF& dst) {
  const ColorF src{Clamp01(src_in.r), Clamp01(src_in.g), Clamp01(src_in.b), Clamp01(src_in.a)};
  if (!st.blend) return src;
  return {BlendChannel(st, src.r, dst.r, src, dst, false), BlendChannel(st, src.g, dst.g, src, dst, false),
          BlendChannel(st, src.b, dst.b, src, dst, false), BlendChannel(st, src.a, dst.a, src, dst, true)};
}

}  // namespace qv::platform::gpu
