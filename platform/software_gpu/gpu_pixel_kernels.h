// The scalar per-pixel work of the software 3D device, shared by the
// pixel-by-pixel reference, the span walk and the four-lane paths (which
// must take the very same operations): formats, addressing, sampling, the
// stage operations and the blend.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/software_gpu/gpu_pixel_pipeline.h"

namespace qv::platform::gpu::kernels {

// Kept as a factor so that scalar and four-lane code both multiply; dividing by 255 in one of them
// could round differently.
inline constexpr float kInv255 = 1.0f / 255.0f;
// A filtered channel is a sum of bytes weighed by 256 x 256.
inline constexpr float kInvFiltered = 1.0f / (255.0f * 65536.0f);
// Texel positions are held within this many texels of the texture: the
// position in 1/256 texel still fits an int32.
inline constexpr float kTexelLimit = 4.0e6f;

inline float Clamp01(float x) { return Saturate(x); }
// Clamps before the cast, so the result lies in 0 to steps, and adds a half to round to nearest:
// 0.5 in 15 steps is 7.5 + 0.5, stored as 8.
inline uint32_t ToSteps(float x, float steps) { return static_cast<uint32_t>(Clamp01(x) * steps + 0.5f); }

// The cast truncates toward zero, so negative fractions need one less: −1.25 truncates to −1 and
// becomes −2, while −2.0 stays. The value must fit an int32, which TexelPosition ensures for
// sampling.
inline int32_t FloorToInt(float x) {
  const int32_t i = static_cast<int32_t>(x);
  return i - (x < static_cast<float>(i) ? 1 : 0);
}

// Copying the bytes avoids the alignment and aliasing rules a pointer cast would break.
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// A stored pixel as 0xAARRGGBB with 8-bit channels.
inline uint32_t LoadArgb(GpuFormat format, const uint8_t* p) {
  switch (format) {
    case GpuFormat::kA4R4G4B4: {
      const uint32_t w = Load16(p);
      // Moves each 4-bit channel to the bottom of its own byte: 0xF84C spreads to 0x0F08040C, and
      // times 17 that is 0xFF8844CC. The largest product is 15 · 17 = 255, so nothing carries into
      // the next byte.
      const uint32_t spread = (w & 0xF) | (w & 0xF0) << 4 | (w & 0xF00) << 8 | (w & 0xF000) << 12;
      return spread * 17;  // each 4-bit step n becomes n · 17
    }
    // The unused byte may hold anything, so alpha is forced to opaque.
    case GpuFormat::kX8R8G8B8: return Load32(p) | 0xFF000000u;
    default: return Load32(p);
  }
}

inline ColorF FromArgb(uint32_t argb) {
  return {static_cast<float>((argb >> 16) & 255) * kInv255, static_cast<float>((argb >> 8) & 255) * kInv255,
          static_cast<float>(argb & 255) * kInv255, static_cast<float>(argb >> 24) * kInv255};
}

inline void Store(GpuFormat format, uint8_t* pixel, const ColorF& c) {
  if (format == GpuFormat::kA4R4G4B4) {
    // Alpha goes into the top four bits, then red, green and blue. Red 1, green 0.5, blue 0 and
    // alpha 1 become 0xFF80.
    const uint16_t w = static_cast<uint16_t>(ToSteps(c.a, 15.0f) << 12 | ToSteps(c.r, 15.0f) << 8 |
                                             ToSteps(c.g, 15.0f) << 4 | ToSteps(c.b, 15.0f));
    std::memcpy(pixel, &w, 2);
    return;
  }
  const uint32_t v = ToSteps(c.a, 255.0f) << 24 | ToSteps(c.r, 255.0f) << 16 | ToSteps(c.g, 255.0f) << 8 |
                     ToSteps(c.b, 255.0f);
  std::memcpy(pixel, &v, 4);
}

// The texel index along one axis; −1 is the border (transparent black).
inline int32_t Address(int32_t i, int32_t n, TextureAddress mode) {
  // An index inside the texture is the same in every mode. The size n must be positive, since the
  // modes below divide by it or use n − 1.
  if (i >= 0 && i < n) return i;
  switch (mode) {
    case TextureAddress::kWrap: {
      // The remainder keeps the sign of i, so negatives are shifted up: with n = 4, −1 becomes 3.
      const int32_t r = i % n;
      return r < 0 ? r + n : r;
    }
    case TextureAddress::kMirror: {
      // One period is the texture followed by its mirror image, with the edge texel repeated. With
      // n = 4, indices 4 and 5 give 3 and 2, and −1 gives 0.
      const int32_t period = 2 * n;
      int32_t r = i % period;
      if (r < 0) r += period;
      return r < n ? r : period - 1 - r;
    }
    case TextureAddress::kBorder: return -1;
    default: return i < 0 ? 0 : n - 1;
  }
}

inline uint32_t Fetch(const TextureView& t, int32_t x, int32_t y) {
  // Catches the −1 from Address on either axis. The upper bounds are not tested, so indices must
  // have passed through Address first.
  if (x < 0 || y < 0) return 0;
  return LoadArgb(t.format, t.bits + static_cast<size_t>(y) * static_cast<size_t>(t.pitch) +
                                static_cast<size_t>(x) * BytesPerPixel(t.format));
}

// u times the texture's size, held to the limit (NaN to 0).
inline float TexelPosition(float u, uint32_t size) {
  const float t = u * static_cast<float>(size);
  // NaN fails each comparison and falls through to 0, while infinities end at the limits. Without
  // this the later cast to int32 could be undefined.
  return t >= -kTexelLimit ? (t <= kTexelLimit ? t : kTexelLimit) : (t < 0.0f ? -kTexelLimit : 0.0f);
}

inline ColorF Sample(const SamplerView& s, float u, float v) {
  const TextureView& t = s.texture;
  // Sampling without a texture gives opaque black, unlike the transparent black of the border.
  if (t.bits == nullptr) return {0, 0, 0, 1};
  const int32_t w = static_cast<int32_t>(t.width), h = static_cast<int32_t>(t.height);
  const float tu = TexelPosition(u, t.width), tv = TexelPosition(v, t.height);
  // Only the magnification filter is consulted, whatever the scale; anisotropic is handled as
  // bilinear.
  if (s.mag_filter != TextureFilter::kLinear && s.mag_filter != TextureFilter::kAnisotropic) {
    return FromArgb(Fetch(t, Address(FloorToInt(tu), w, s.address_u), Address(FloorToInt(tv), h, s.address_v)));
  }
  // The four texels around (tu − ½, tv − ½), in 1/256 texel.
  const int32_t fu = FloorToInt(tu * 256.0f - 127.5f), fv = FloorToInt(tv * 256.0f - 127.5f);
  // The shift rounds down and the mask keeps the matching positive fraction, also left of the
  // texture: −64 gives texel −1 with weight 192. At tu = 2.0, fu is 384, so texels 1 and 2 each
  // weigh 128; at a texel's centre, tu = 1.5, the weight is 0 and that texel comes back exactly.
  const int32_t x0 = fu >> 8, y0 = fv >> 8;
  const uint32_t wu = static_cast<uint32_t>(fu & 255), wv = static_cast<uint32_t>(fv & 255);
  const int32_t xa = Address(x0, w, s.address_u), ya = Address(y0, h, s.address_v);
  const uint32_t c00 = Fetch(t, xa, ya);
  // The second neighbour is addressed on its own, so with wrapping the last column blends with the
  // first.
  const int32_t xb = Address(x0 + 1, w, s.address_u), yb = Address(y0 + 1, h, s.address_v);
  const uint32_t c10 = Fetch(t, xb, ya), c01 = Fetch(t, xa, yb), c11 = Fetch(t, xb, yb);
  // The weights total 65536, so the largest sum is 255 · 65536. It fits 32 bits and is below 2^24,
  // which a float holds exactly; only the final multiplication rounds.
  auto channel = [&](int shift) {
    const uint32_t top = ((c00 >> shift) & 255) * (256 - wu) + ((c10 >> shift) & 255) * wu;
    const uint32_t bottom = ((c01 >> shift) & 255) * (256 - wu) + ((c11 >> shift) & 255) * wu;
    return static_cast<float>(top * (256 - wv) + bottom * wv) * kInvFiltered;
  };
  return {channel(16), channel(8), channel(0), channel(24)};
}

inline ColorF SelectOperand(uint32_t arg, const ColorF& diffuse, const ColorF& current, const ColorF& texture,
                            const ColorF& factor) {
  ColorF v;
  switch (arg & kArgSourceMask) {
    case kArgDiffuse: v = diffuse; break;
    case kArgTexture: v = texture; break;
    case kArgTFactor: v = factor; break;
    default: v = current; break;
  }
  // Replication comes before the complement: with both set and alpha 0.25, each channel becomes
  // 0.75.
  if (arg & kArgAlphaReplicate) v = {v.a, v.a, v.a, v.a};
  if (arg & kArgComplement) v = {1.0f - v.r, 1.0f - v.g, 1.0f - v.b, 1.0f - v.a};
  return v;
}

// One operation on one channel; `blend_alpha` is the alpha the blending
// operations weigh by.
inline float Operate(TextureOp op, float a1, float a2, float blend_alpha) {
  switch (op) {
    case TextureOp::kSelectArg1: return a1;
    case TextureOp::kSelectArg2: return a2;
    case TextureOp::kModulate: return a1 * a2;
    case TextureOp::kModulate2x: return Clamp01(a1 * a2 * 2.0f);
    case TextureOp::kModulate4x: return Clamp01(a1 * a2 * 4.0f);
    case TextureOp::kAdd: return Clamp01(a1 + a2);
    case TextureOp::kAddSigned: return Clamp01(a1 + a2 - 0.5f);
    case TextureOp::kSubtract: return Clamp01(a1 - a2);
    case TextureOp::kBlendDiffuseAlpha:
    case TextureOp::kBlendTextureAlpha:
    case TextureOp::kBlendFactorAlpha:
    // Weighs a1 by the alpha and a2 by the rest: a1 = 1, a2 = 0.5 and alpha 0.25 give 0.25 + 0.375
    // = 0.625.
    case TextureOp::kBlendCurrentAlpha: return a1 * blend_alpha + a2 * (1.0f - blend_alpha);
    default: return a1;
  }
}

inline float BlendAlpha(TextureOp op, const ColorF& diffuse, const ColorF& texture, const ColorF& factor,
                        const ColorF& current) {
  switch (op) {
    case TextureOp::kBlendDiffuseAlpha: return diffuse.a;
    case TextureOp::kBlendTextureAlpha: return texture.a;
    case TextureOp::kBlendFactorAlpha: return factor.a;
    // Also reached for operations that do not blend; Operate ignores the weight for those.
    default: return current.a;
  }
}

inline ColorF RunStages(const PipelineState& st, uint32_t count, const ColorF& diffuse, const float (*tex)[2]) {
  // A pixel shader replaces the stages entirely: it gets only the first coordinate set, and the
  // diffuse colour plays no part.
  if (st.shader != nullptr && st.shader->shade != nullptr) {
    const ShaderContext context{st.samplers, st.constants};
    return st.shader->shade(context, tex[0][0], tex[0][1]);
  }
  ColorF current = diffuse;
  const ColorF& factor = st.texture_factor;
  // Each stage reads the result of the one before, the first reads diffuse. A disabled color_op is
  // not tested for here and would return its first argument, so count has to end before such a
  // stage.
  for (uint32_t i = 0; i < count; ++i) {
    const StageSetup& s = st.stages[i];
    const SamplerView& sampler = st.samplers[i];
    ColorF texture{0, 0, 0, 1};
    if (sampler.texture.bits != nullptr) {
      // An index beyond the coordinate sets falls back to set 0 instead of reading past the array.
      const uint32_t tc = s.texcoord_index < kTextureStages ? s.texcoord_index : 0;
      texture = Sample(sampler, tex[tc][0], tex[tc][1]);
    }
    const ColorF c1 = SelectOperand(s.color_arg1, diffuse, current, texture, factor);
    const ColorF c2 = SelectOperand(s.color_arg2, diffuse, current, texture, factor);
    const float weight = BlendAlpha(s.color_op, diffuse, texture, factor, current);
    ColorF next{Operate(s.color_op, c1.r, c2.r, weight), Operate(s.color_op, c1.g, c2.g, weight),
                Operate(s.color_op, c1.b, c2.b, weight), current.a};
    if (s.alpha_op != TextureOp::kDisable) {  // else alpha passes through
      const ColorF a1 = SelectOperand(s.alpha_arg1, diffuse, current, texture, factor);
      const ColorF a2 = SelectOperand(s.alpha_arg2, diffuse, current, texture, factor);
      next.a = Operate(s.alpha_op, a1.a, a2.a, BlendAlpha(s.alpha_op, diffuse, texture, factor, current));
    }
    // Replaced only after both halves are computed, so the alpha operation sees the previous
    // stage's colour and alpha, not this stage's new colour.
    current = next;
  }
  return current;
}

inline float Factor(BlendFactor f, float src_channel, float dst_channel, const ColorF& src, const ColorF& dst,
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
    // With source alpha 0.75 and destination alpha 0.5, colour is weighed by min(0.75, 0.5) = 0.5
    // and alpha by 1.
    case BlendFactor::kSrcAlphaSat: return alpha_channel ? 1.0f : std::min(src.a, 1.0f - dst.a);
    default: return 0.0f;
  }
}

inline float BlendChannel(const PipelineState& st, float s, float d, const ColorF& src, const ColorF& dst,
                          bool alpha_channel) {
  // Minimum and maximum compare the raw channels and ignore both blend factors.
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

inline ColorF Blend(const PipelineState& st, const ColorF& src_in, const ColorF& dst) {
  // Clamped before the factors are taken, because stage and shader results can leave the range 0
  // to 1, and an alpha above 1 would make its inverse negative.
  const ColorF src{Clamp01(src_in.r), Clamp01(src_in.g), Clamp01(src_in.b), Clamp01(src_in.a)};
  if (!st.blend) return src;
  return {BlendChannel(st, src.r, dst.r, src, dst, false), BlendChannel(st, src.g, dst.g, src, dst, false),
          BlendChannel(st, src.b, dst.b, src, dst, false), BlendChannel(st, src.a, dst.a, src, dst, true)};
}

// The normal layer mode's blend, source alpha over inverse source alpha
// with addition, written out: the same operations as Blend takes for it.
inline ColorF BlendNormal(const ColorF& src_in, const ColorF& dst) {
  const ColorF src{Clamp01(src_in.r), Clamp01(src_in.g), Clamp01(src_in.b), Clamp01(src_in.a)};
  // Alpha uses the same factors as colour: source alpha 0.5 over an opaque pixel leaves 0.25 + 0.5
  // = 0.75.
  const float fs = src.a, fd = 1.0f - src.a;
  return {Clamp01(src.r * fs + dst.r * fd), Clamp01(src.g * fs + dst.g * fd), Clamp01(src.b * fs + dst.b * fd),
          Clamp01(src.a * fs + dst.a * fd)};
}

// Attribute values at the start of a row: the part of each plane that
// depends on y.
struct RowBases {
  float rhw, color[4], tex[kTextureStages][2];
};

// Fills only the first used_coords texture entries; the others stay uninitialised and must not be
// read.
inline void RowBasesAt(const TrianglePlanes& p, float y, RowBases* r) {
  r->rhw = p.rhw.Row(y);
  for (int i = 0; i < 4; ++i) r->color[i] = p.color[i].Row(y);
  for (uint32_t i = 0; i < p.used_coords; ++i) {
    r->tex[i][0] = p.tex[i][0].Row(y);
    r->tex[i][1] = p.tex[i][1].Row(y);
  }
}

inline void InputsAt(const TrianglePlanes& p, const RowBases& r, float x, ColorF* diffuse, float (*tex)[2]) {
  // With perspective, the planes hold attributes already multiplied by rhw, and dividing by the
  // interpolated rhw recovers them: a coordinate sum of 0.2 at rhw 0.5 is 0.4. The rhw must not be
  // zero at x.
  const float scale = p.perspective ? 1.0f / (r.rhw + p.rhw.bx * x) : 1.0f;
  *diffuse = ColorF{Clamp01((r.color[0] + p.color[0].bx * x) * scale), Clamp01((r.color[1] + p.color[1].bx * x) * scale),
                    Clamp01((r.color[2] + p.color[2].bx * x) * scale), Clamp01((r.color[3] + p.color[3].bx * x) * scale)};
  // Computed from x directly rather than by stepping, so a span can start anywhere without
  // accumulated error. Coordinates are not clamped as colours are; Address deals with those
  // outside the texture.
  for (uint32_t i = 0; i < p.used_coords; ++i) {
    tex[i][0] = (r.tex[i][0] + p.tex[i][0].bx * x) * scale;
    tex[i][1] = (r.tex[i][1] + p.tex[i][1].bx * x) * scale;
  }
}

}  // namespace qv::platform::gpu::kernels
