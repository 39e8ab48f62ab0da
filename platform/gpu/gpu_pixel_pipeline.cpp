/*
 * Shades and blends pixels on the CPU: it evaluates a triangle's attribute planes, samples
 * textures, runs a pixel shader or the chain of texture stages, and blends the result into a 16-
 * or 32-bit target. ShadeSpan handles one row, computing the y part of the planes once and then
 * picking an SSE2 loop for plain textured blending, a four-pixel shader loop, or a general loop.
 * ShadePixelAt does one pixel by the general route. The fast loops repeat the scalar arithmetic in
 * the same order, so a change to one side's formulas has to be made on the other too.
 */
#include "platform/gpu/gpu_pixel_pipeline.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "platform/gpu/gpu_pixel_lanes.h"

namespace qv::platform::gpu {
namespace {

// Scalar and four-lane code both multiply by this reciprocal; dividing by 255 in one of them could
// round differently.
constexpr float kInv255 = 1.0f / 255.0f;
// A filtered channel is a sum of bytes weighed by 256 x 256.
constexpr float kInvFiltered = 1.0f / (255.0f * 65536.0f);
// Texel positions are held within this many texels of the texture: the
// position in 1/256 texel still fits an int32.
constexpr float kTexelLimit = 4.0e6f;

inline float Clamp01(float x) { return Saturate(x); }
// Adding a half before truncating rounds to the nearest step: 0.5 with 255 steps is 127.5 + 0.5,
// thus 128.
inline uint32_t ToSteps(float x, float steps) { return static_cast<uint32_t>(Clamp01(x) * steps + 0.5f); }

// The cast rounds toward zero, so negative fractions need one less: −1.25 casts to −1, which is
// above x, and becomes −2, while −2.0 stays. x must fit an int32, which TexelPosition's limit
// ensures for texel positions.
inline int32_t FloorToInt(float x) {
  const int32_t i = static_cast<int32_t>(x);
  return i - (x < static_cast<float>(i) ? 1 : 0);
}

// memcpy allows any alignment. The value has the host's byte order, so on x86 the bytes B, G, R, A
// read as 0xAARRGGBB.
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
      // Gives each 4-bit channel a byte of its own: 0x1234 becomes 0x01020304, and times 17 it is
      // 0x11223344. No byte carries into the next, as 15 · 17 is 255.
      const uint32_t spread = (w & 0xF) | (w & 0xF0) << 4 | (w & 0xF00) << 8 | (w & 0xF000) << 12;
      return spread * 17;  // each 4-bit step n becomes n · 17
    }
    // The top byte holds no alpha in this format, so the pixel reads as opaque whatever is stored
    // there.
    case GpuFormat::kX8R8G8B8: return Load32(p) | 0xFF000000u;
    default: return Load32(p);
  }
}

inline ColorF FromArgb(uint32_t argb) {
  return {static_cast<float>((argb >> 16) & 255) * kInv255, static_cast<float>((argb >> 8) & 255) * kInv255,
          static_cast<float>(argb & 255) * kInv255, static_cast<float>(argb >> 24) * kInv255};
}

// Formats other than kA4R4G4B4 are written as 32 bits with the alpha in the top byte; for
// kX8R8G8B8 that byte is overridden again by LoadArgb.
inline void Store(GpuFormat format, uint8_t* pixel, const ColorF& c) {
  if (format == GpuFormat::kA4R4G4B4) {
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
  // The modes matter only for positions outside the texture. n must be above zero, since wrapping
  // and mirroring divide by it.
  if (i >= 0 && i < n) return i;
  switch (mode) {
    case TextureAddress::kWrap: {
      // The remainder takes the sign of i: with n = 4, i = −1 gives −1, moved up to 3.
      const int32_t r = i % n;
      return r < 0 ? r + n : r;
    }
    case TextureAddress::kMirror: {
      // One period is the texture forwards and then backwards. With n = 4, i = 4 gives 7 − 4 = 3,
      // and i = −1 becomes 7 and then 0, so the edge texel is repeated.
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
  // A −1 from Address on either axis ends here as transparent black. There is no upper check, so x
  // and y must already lie below the texture's size.
  if (x < 0 || y < 0) return 0;
  return LoadArgb(t.format, t.bits + static_cast<size_t>(y) * static_cast<size_t>(t.pitch) +
                                static_cast<size_t>(x) * BytesPerPixel(t.format));
}

// u times the texture's size, held to the limit (NaN to 0).
inline float TexelPosition(float u, uint32_t size) {
  const float t = u * static_cast<float>(size);
  // NaN fails both the first comparison and t < 0, which leads it to the final 0; a number under
  // the lower limit fails only the first.
  return t >= -kTexelLimit ? (t <= kTexelLimit ? t : kTexelLimit) : (t < 0.0f ? -kTexelLimit : 0.0f);
}

inline ColorF Sample(const SamplerView& s, float u, float v) {
  const TextureView& t = s.texture;
  // An unbound texture reads as opaque black, the same value RunStages starts a stage's texture
  // with.
  if (t.bits == nullptr) return {0, 0, 0, 1};
  const int32_t w = static_cast<int32_t>(t.width), h = static_cast<int32_t>(t.height);
  const float tu = TexelPosition(u, t.width), tv = TexelPosition(v, t.height);
  // Only the magnification filter is consulted; anything but linear or anisotropic takes the
  // single texel that contains the position.
  if (s.mag_filter != TextureFilter::kLinear && s.mag_filter != TextureFilter::kAnisotropic) {
    return FromArgb(Fetch(t, Address(FloorToInt(tu), w, s.address_u), Address(FloorToInt(tv), h, s.address_v)));
  }
  // The four texels around (tu − ½, tv − ½), in 1/256 texel.
  const int32_t fu = FloorToInt(tu * 256.0f - 127.5f), fv = FloorToInt(tv * 256.0f - 127.5f);
  // The subtracted 127.5 is half a texel less half a step, so the floor rounds to the nearest
  // 1/256. The shift floors and the mask gives the fraction, for negatives too: tu = 0.25 gives fu
  // = −64, thus x0 = −1 and wu = 192, three quarters of the weight for texel 0.
  const int32_t x0 = fu >> 8, y0 = fv >> 8;
  const uint32_t wu = static_cast<uint32_t>(fu & 255), wv = static_cast<uint32_t>(fv & 255);
  const int32_t xa = Address(x0, w, s.address_u), ya = Address(y0, h, s.address_v);
  const uint32_t c00 = Fetch(t, xa, ya);
  // The neighbour is addressed on its own rather than as xa + 1, so at the right edge it wraps,
  // mirrors or clamps by itself; with wrapping it is column 0.
  const int32_t xb = Address(x0 + 1, w, s.address_u), yb = Address(y0 + 1, h, s.address_v);
  const uint32_t c10 = Fetch(t, xb, ya), c01 = Fetch(t, xa, yb), c11 = Fetch(t, xb, yb);
  auto channel = [&](int shift) {
    // The weights on each axis add up to 256, so the final sum is at most 255 · 65536, which fits
    // 32 bits and converts to float exactly.
    const uint32_t top = ((c00 >> shift) & 255) * (256 - wu) + ((c10 >> shift) & 255) * wu;
    const uint32_t bottom = ((c01 >> shift) & 255) * (256 - wu) + ((c11 >> shift) & 255) * wu;
    return static_cast<float>(top * (256 - wv) + bottom * wv) * kInvFiltered;
  };
  return {channel(16), channel(8), channel(0), channel(24)};
}

// Picks the source, then applies the modifiers in a fixed order: alpha is replicated before the
// complement. With both set and an alpha of 0.25, all four channels become 0.75. An unlisted
// source reads as the current colour.
inline ColorF SelectOperand(uint32_t arg, const ColorF& diffuse, const ColorF& current, const ColorF& texture,
                            const ColorF& factor) {
  ColorF v;
  switch (arg & kArgSourceMask) {
    case kArgDiffuse: v = diffuse; break;
    case kArgTexture: v = texture; break;
    case kArgTFactor: v = factor; break;
    default: v = current; break;
  }
  if (arg & kArgAlphaReplicate) v = {v.a, v.a, v.a, v.a};
  if (arg & kArgComplement) v = {1.0f - v.r, 1.0f - v.g, 1.0f - v.b, 1.0f - v.a};
  return v;
}

// One operation on one channel; `blend_alpha` is the alpha the blending
// operations weigh by.
inline float Operate(TextureOp op, float a1, float a2, float blend_alpha) {
  // Sums, differences and scaled products can leave 0..1 and are clamped; a plain product or a
  // weighted mean of values in that range cannot. An operation not listed here acts as
  // kSelectArg1.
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
    // A weight of 0.25 takes a quarter of a1 and three quarters of a2.
    case TextureOp::kBlendCurrentAlpha: return a1 * blend_alpha + a2 * (1.0f - blend_alpha);
    default: return a1;
  }
}

// Operations that do not blend also get an alpha from here, the current one, and Operate ignores
// it.
inline float BlendAlpha(TextureOp op, const ColorF& diffuse, const ColorF& texture, const ColorF& factor,
                        const ColorF& current) {
  switch (op) {
    case TextureOp::kBlendDiffuseAlpha: return diffuse.a;
    case TextureOp::kBlendTextureAlpha: return texture.a;
    case TextureOp::kBlendFactorAlpha: return factor.a;
    default: return current.a;
  }
}

bool ReadsTexture(uint32_t arg) { return (arg & kArgSourceMask) == kArgTexture; }

// Tells whether a stage depends on its texture, for ActiveStages. The second argument does not
// count under kSelectArg1, which never uses it, and a disabled alpha operation contributes
// nothing.
bool StageReadsTexture(const StageSetup& s) {
  const bool color = s.color_op == TextureOp::kBlendTextureAlpha || ReadsTexture(s.color_arg1) ||
                     (s.color_op != TextureOp::kSelectArg1 && ReadsTexture(s.color_arg2));
  const bool alpha = s.alpha_op != TextureOp::kDisable &&
                     (s.alpha_op == TextureOp::kBlendTextureAlpha || ReadsTexture(s.alpha_arg1) ||
                      (s.alpha_op != TextureOp::kSelectArg1 && ReadsTexture(s.alpha_arg2)));
  return color || alpha;
}

inline ColorF RunStages(const PipelineState& st, uint32_t count, const ColorF& diffuse, const float (*tex)[2]) {
  // A shader replaces the whole chain: `count`, the diffuse colour and the stage setups are not
  // used, and only coordinate set 0 is passed on.
  if (st.shader != nullptr && st.shader->shade != nullptr) {
    const ShaderContext context{st.samplers, st.constants};
    return st.shader->shade(context, tex[0][0], tex[0][1]);
  }
  ColorF current = diffuse;
  const ColorF& factor = st.texture_factor;
  for (uint32_t i = 0; i < count; ++i) {
    const StageSetup& s = st.stages[i];
    const SamplerView& sampler = st.samplers[i];
    ColorF texture{0, 0, 0, 1};
    if (sampler.texture.bits != nullptr) {
      // An index past the last coordinate set falls back to set 0, which keeps the read inside
      // `tex`.
      const uint32_t tc = s.texcoord_index < kTextureStages ? s.texcoord_index : 0;
      texture = Sample(sampler, tex[tc][0], tex[tc][1]);
    }
    const ColorF c1 = SelectOperand(s.color_arg1, diffuse, current, texture, factor);
    const ColorF c2 = SelectOperand(s.color_arg2, diffuse, current, texture, factor);
    const float weight = BlendAlpha(s.color_op, diffuse, texture, factor, current);
    // Results go to `next`, not `current`, because the alpha operation below must still see the
    // previous stage's colour and alpha.
    ColorF next{Operate(s.color_op, c1.r, c2.r, weight), Operate(s.color_op, c1.g, c2.g, weight),
                Operate(s.color_op, c1.b, c2.b, weight), current.a};
    if (s.alpha_op != TextureOp::kDisable) {  // else alpha passes through
      const ColorF a1 = SelectOperand(s.alpha_arg1, diffuse, current, texture, factor);
      const ColorF a2 = SelectOperand(s.alpha_arg2, diffuse, current, texture, factor);
      next.a = Operate(s.alpha_op, a1.a, a2.a, BlendAlpha(s.alpha_op, diffuse, texture, factor, current));
    }
    current = next;
  }
  return current;
}

// Gives the weight for one channel. The colour factors use that channel's own value, the alpha
// factors the whole pixel's alpha. kSrcAlphaSat with a source alpha of 0.8 over a destination
// alpha of 0.5 weighs colours by 0.5 and alpha by 1.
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
    case BlendFactor::kSrcAlphaSat: return alpha_channel ? 1.0f : std::min(src.a, 1.0f - dst.a);
    default: return 0.0f;
  }
}

inline float BlendChannel(const PipelineState& st, float s, float d, const ColorF& src, const ColorF& dst,
                          bool alpha_channel) {
  // Minimum and maximum compare the raw channels, so the blend factors have no effect on them.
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
  // Clamped before the factors are taken: a shader may return values outside 0..1, and a source
  // alpha above 1 would make its inverse negative. With blending off the destination is never
  // looked at, so callers may pass an empty one.
  const ColorF src{Clamp01(src_in.r), Clamp01(src_in.g), Clamp01(src_in.b), Clamp01(src_in.a)};
  if (!st.blend) return src;
  return {BlendChannel(st, src.r, dst.r, src, dst, false), BlendChannel(st, src.g, dst.g, src, dst, false),
          BlendChannel(st, src.b, dst.b, src, dst, false), BlendChannel(st, src.a, dst.a, src, dst, true)};
}

// The normal layer mode's blend, source alpha over inverse source alpha
// with addition, written out: the same operations as Blend takes for it.
inline ColorF BlendNormal(const ColorF& src_in, const ColorF& dst) {
  const ColorF src{Clamp01(src_in.r), Clamp01(src_in.g), Clamp01(src_in.b), Clamp01(src_in.a)};
  // The alpha channel is weighed like the colours: 0.5 over 1.0 gives 0.25 + 0.5 = 0.75.
  const float fs = src.a, fd = 1.0f - src.a;
  return {Clamp01(src.r * fs + dst.r * fd), Clamp01(src.g * fs + dst.g * fd), Clamp01(src.b * fs + dst.b * fd),
          Clamp01(src.a * fs + dst.a * fd)};
}

// Attribute values at the start of a row: the part of each plane that
// depends on y.
struct RowBases {
  float rhw, color[4], tex[kTextureStages][2];
};

// Fills only the first `used_coords` pairs of `tex`. The span loops that read set 0 directly
// therefore need at least one used coordinate set.
inline void RowBasesAt(const TrianglePlanes& p, float y, RowBases* r) {
  r->rhw = p.rhw.Row(y);
  for (int i = 0; i < 4; ++i) r->color[i] = p.color[i].Row(y);
  for (uint32_t i = 0; i < p.used_coords; ++i) {
    r->tex[i][0] = p.tex[i][0].Row(y);
    r->tex[i][1] = p.tex[i][1].Row(y);
  }
}

inline void InputsAt(const TrianglePlanes& p, const RowBases& r, float x, ColorF* diffuse, float (*tex)[2]) {
  // With perspective the planes carry attributes multiplied by rhw, and dividing by the rhw at
  // this pixel restores them: 0.25 at an rhw of 0.5 is 0.5. Colours are clamped, but coordinates
  // are not, as addressing deals with those outside the texture. Sets past `used_coords` keep what
  // the caller put there.
  const float scale = p.perspective ? 1.0f / (r.rhw + p.rhw.bx * x) : 1.0f;
  *diffuse = ColorF{Clamp01((r.color[0] + p.color[0].bx * x) * scale), Clamp01((r.color[1] + p.color[1].bx * x) * scale),
                    Clamp01((r.color[2] + p.color[2].bx * x) * scale), Clamp01((r.color[3] + p.color[3].bx * x) * scale)};
  for (uint32_t i = 0; i < p.used_coords; ++i) {
    tex[i][0] = (r.tex[i][0] + p.tex[i][0].bx * x) * scale;
    tex[i][1] = (r.tex[i][1] + p.tex[i][1].bx * x) * scale;
  }
}

}  // namespace

ColorF UnpackArgb(uint32_t argb) { return FromArgb(argb); }

uint32_t PackArgb(const ColorF& c) {
  return ToSteps(c.a, 255.0f) << 24 | ToSteps(c.r, 255.0f) << 16 | ToSteps(c.g, 255.0f) << 8 | ToSteps(c.b, 255.0f);
}

ColorF ReadPixel(GpuFormat format, const uint8_t* pixel) { return FromArgb(LoadArgb(format, pixel)); }
void WritePixel(GpuFormat format, uint8_t* pixel, const ColorF& c) { Store(format, pixel, c); }

// Reads one texel without filtering or address mode, so x and y must be inside the texture.
ColorF ReadTexel(const TextureView& t, uint32_t x, uint32_t y) {
  return FromArgb(Fetch(t, static_cast<int32_t>(x), static_cast<int32_t>(y)));
}

ColorF SampleTexture(const SamplerView& s, float u, float v) { return Sample(s, u, v); }

// Counts stages from the first up to one that is disabled or reads a texture that is not bound.
// Nothing after such a stage runs: if stage 1 is disabled, stage 2 is ignored and the count is 1.
// A stage without a texture still counts when it does not read one.
uint32_t ActiveStages(const PipelineState& st) {
  uint32_t n = 0;
  while (n < kTextureStages && st.stages[n].color_op != TextureOp::kDisable &&
         !(st.samplers[n].texture.bits == nullptr && StageReadsTexture(st.stages[n]))) {
    ++n;
  }
  return n;
}

// Counts the active stages anew on every call, where ShadeSpan is handed the number once for the
// whole row.
ColorF ShadePixel(const PipelineState& st, const ColorF& diffuse, const float (*tex)[2]) {
  return RunStages(st, ActiveStages(st), diffuse, tex);
}

ColorF BlendColors(const PipelineState& st, const ColorF& src, const ColorF& dst) { return Blend(st, src, dst); }

// Runs a single pixel through the same plane evaluation, stages and blend as ShadeSpan's general
// loop, with `pixel` pointing at the pixel to change. The destination is read only when blending
// is on.
void ShadePixelAt(const PipelineState& st, const TrianglePlanes& planes, int64_t x, int64_t y, GpuFormat format,
                  uint8_t* pixel) {
  RowBases rows;
  RowBasesAt(planes, static_cast<float>(y), &rows);
  ColorF diffuse;
  float tex[kTextureStages][2] = {};
  InputsAt(planes, rows, static_cast<float>(x), &diffuse, tex);
  const ColorF src = ShadePixel(st, diffuse, tex);
  const ColorF dst = st.blend ? ReadPixel(format, pixel) : ColorF{};
  Store(format, pixel, BlendColors(st, src, dst));
}

namespace {

// The layer renderer's normal mode: the texture's colour, its alpha times
// the texture factor's (or the vertex colour's) alpha, source alpha over
// inverse source alpha, into a 32-bit target. The operations RunStages and
// Blend take for it, without their choices.
bool IsNormalTextureSpan(const PipelineState& st, uint32_t active_stages, const TrianglePlanes& planes,
                         GpuFormat format) {
  const StageSetup& s = st.stages[0];
  // The arguments are compared whole, modifiers included, so a complemented or alpha-replicated
  // texture is not taken for this mode. Perspective is ruled out because the span's loop has no
  // division by rhw. Whatever fails here still gets drawn by ShadeSpan's other routes.
  return st.shader == nullptr && active_stages == 1 && !planes.perspective && BytesPerPixel(format) == 4 &&
         st.samplers[0].texture.bits != nullptr && s.texcoord_index == 0 && s.color_op == TextureOp::kSelectArg1 &&
         s.color_arg1 == kArgTexture && s.alpha_op == TextureOp::kModulate && s.alpha_arg1 == kArgTexture &&
         (s.alpha_arg2 == kArgTFactor || s.alpha_arg2 == kArgDiffuse) && st.blend &&
         st.src_blend == BlendFactor::kSrcAlpha && st.dest_blend == BlendFactor::kInvSrcAlpha &&
         st.blend_op == BlendOp::kAdd;
}

// Four pixels at a time with SSE2: every lane takes the very operations
// the scalar code takes (products and sums of floats in the same order,
// the same truncations), so the bytes are the same; texels are fetched one
// by one.

// TexelPosition and FloorToInt of four positions.
inline __m128 TexelPositionx4(__m128 u, uint32_t size) {
  const __m128 t = _mm_mul_ps(u, _mm_set1_ps(static_cast<float>(size)));
  // The comparison below is all ones for a number and zero for NaN, so the mask clears NaN lanes
  // whatever the minimum and maximum made of them.
  const __m128 held = _mm_min_ps(_mm_max_ps(t, _mm_set1_ps(-kTexelLimit)), _mm_set1_ps(kTexelLimit));
  return _mm_and_ps(held, _mm_cmpord_ps(t, t));  // NaN: 0
}
inline __m128i FloorToIntx4(__m128 x) {
  const __m128i i = _mm_cvttps_epi32(x);
  // A true comparison is all ones, which is −1 as an integer, so adding it takes one off: −1.25
  // truncates to −1 and ends as −2.
  return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(x, _mm_cvtepi32_ps(i))));
}

inline __m128 Channelx4(__m128i argb, int shift) {
  return _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(argb, shift), _mm_set1_epi32(255)));
}

inline __m128i Loadx4(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Where four lanes read texels side by side on one row of a 32-bit
// texture, `extra` columns and rows beyond them included, all inside it:
// the first of them; else null (each lane is fetched on its own).
inline const uint32_t* Run(const TextureView& t, const int32_t* xs, const int32_t* ys, int32_t extra) {
  // The lanes must be consecutive, on one row and inside the texture, so no address mode applies.
  // With a width of 8, columns 4 to 7 pass with `extra` 0 but not with 1, since filtering would
  // also need column 8. The sums are made in 64 bits so they cannot overflow.
  if (BytesPerPixel(t.format) != 4 || xs[1] != xs[0] + 1 || xs[2] != xs[0] + 2 || xs[3] != xs[0] + 3 ||
      ys[1] != ys[0] || ys[2] != ys[0] || ys[3] != ys[0] || xs[0] < 0 || ys[0] < 0 ||
      static_cast<int64_t>(xs[0]) + 3 + extra >= static_cast<int64_t>(t.width) ||
      static_cast<int64_t>(ys[0]) + extra >= static_cast<int64_t>(t.height)) {
    return nullptr;
  }
  return reinterpret_cast<const uint32_t*>(t.bits + static_cast<size_t>(ys[0]) * static_cast<size_t>(t.pitch)) + xs[0];
}

Lanes SampleNearestx4(const SamplerView& s, __m128 u, __m128 v) {
  const TextureView& t = s.texture;
  alignas(16) int32_t xs[4], ys[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(xs), FloorToIntx4(TexelPositionx4(u, t.width)));
  _mm_store_si128(reinterpret_cast<__m128i*>(ys), FloorToIntx4(TexelPositionx4(v, t.height)));
  const int32_t w = static_cast<int32_t>(t.width), h = static_cast<int32_t>(t.height);
  __m128i texels;
  if (const uint32_t* run = Run(t, xs, ys, 0)) {
    texels = Loadx4(run);
    // A direct load bypasses LoadArgb, so the opaque alpha has to be put in here; the other branch
    // gets it from Fetch.
    if (t.format == GpuFormat::kX8R8G8B8) texels = _mm_or_si128(texels, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
  } else {
    alignas(16) uint32_t c[4];
    for (int k = 0; k < 4; ++k) c[k] = Fetch(t, Address(xs[k], w, s.address_u), Address(ys[k], h, s.address_v));
    texels = Loadx4(c);
  }
  const __m128 k255 = _mm_set1_ps(kInv255);
  return {_mm_mul_ps(Channelx4(texels, 16), k255), _mm_mul_ps(Channelx4(texels, 8), k255),
          _mm_mul_ps(Channelx4(texels, 0), k255), _mm_mul_ps(Channelx4(texels, 24), k255)};
}

Lanes SampleLinearx4(const SamplerView& s, __m128 u, __m128 v) {
  const TextureView& t = s.texture;
  const __m128 k256 = _mm_set1_ps(256.0f), khalf = _mm_set1_ps(127.5f);
  const __m128i fu = FloorToIntx4(_mm_sub_ps(_mm_mul_ps(TexelPositionx4(u, t.width), k256), khalf));
  const __m128i fv = FloorToIntx4(_mm_sub_ps(_mm_mul_ps(TexelPositionx4(v, t.height), k256), khalf));
  alignas(16) int32_t x0[4], y0[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(x0), _mm_srai_epi32(fu, 8));
  _mm_store_si128(reinterpret_cast<__m128i*>(y0), _mm_srai_epi32(fv, 8));
  const int32_t w = static_cast<int32_t>(t.width), h = static_cast<int32_t>(t.height);
  const __m128i m255 = _mm_set1_epi32(255);
  const __m128i weights = _mm_or_si128(_mm_and_si128(fu, m255), _mm_and_si128(fv, m255));
  // All 16 mask bits are set only when both fractions are zero in all four lanes. The neighbours
  // then weigh nothing, so Run is asked for no extra column or row, and texels in the last row or
  // column can still be loaded directly.
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(weights, _mm_setzero_si128())) == 0xFFFF) {
    // Every lane on a texel centre: the filter's sum is that texel times
    // 65536, the very number the weighing below makes.
    if (const uint32_t* run = Run(t, x0, y0, 0)) {
      __m128i q = Loadx4(run);
      if (t.format == GpuFormat::kX8R8G8B8) q = _mm_or_si128(q, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
      const __m128 k = _mm_set1_ps(65536.0f), inv = _mm_set1_ps(kInvFiltered);
      auto channel = [&](int shift) { return _mm_mul_ps(_mm_mul_ps(Channelx4(q, shift), k), inv); };
      return {channel(16), channel(8), channel(0), channel(24)};
    }
  }
  __m128i q00, q10, q01, q11;
  if (const uint32_t* run = Run(t, x0, y0, 1)) {
    // The pitch is in bytes and the pointer steps by four, so this is the texel one row down,
    // given a pitch that is a multiple of 4.
    const uint32_t* below = run + t.pitch / 4;
    q00 = Loadx4(run);
    q10 = Loadx4(run + 1);
    q01 = Loadx4(below);
    q11 = Loadx4(below + 1);
  } else {
    alignas(16) uint32_t c00[4], c10[4], c01[4], c11[4];
    for (int k = 0; k < 4; ++k) {
      // Lanes that wrap, cross an edge or are not side by side are addressed one at a time, as
      // Sample does it.
      const int32_t xa = Address(x0[k], w, s.address_u), ya = Address(y0[k], h, s.address_v);
      const int32_t xb = Address(x0[k] + 1, w, s.address_u), yb = Address(y0[k] + 1, h, s.address_v);
      c00[k] = Fetch(t, xa, ya);
      c10[k] = Fetch(t, xb, ya);
      c01[k] = Fetch(t, xa, yb);
      c11[k] = Fetch(t, xb, yb);
    }
    q00 = Loadx4(c00);
    q10 = Loadx4(c10);
    q01 = Loadx4(c01);
    q11 = Loadx4(c11);
  }
  if (t.format == GpuFormat::kX8R8G8B8) {
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    q00 = _mm_or_si128(q00, opaque);
    q10 = _mm_or_si128(q10, opaque);
    q01 = _mm_or_si128(q01, opaque);
    q11 = _mm_or_si128(q11, opaque);
  }
  const __m128 wu = _mm_cvtepi32_ps(_mm_and_si128(fu, m255)), wv = _mm_cvtepi32_ps(_mm_and_si128(fv, m255));
  // The complements to 256, so the two weights on each axis always add up to 256.
  const __m128 iu = _mm_sub_ps(k256, wu), iv = _mm_sub_ps(k256, wv);
  // Whole numbers below 2^24 throughout: exact, as the scalar integers.
  auto channel = [&](int shift) {
    const __m128 top = _mm_add_ps(_mm_mul_ps(Channelx4(q00, shift), iu), _mm_mul_ps(Channelx4(q10, shift), wu));
    const __m128 bottom = _mm_add_ps(_mm_mul_ps(Channelx4(q01, shift), iu), _mm_mul_ps(Channelx4(q11, shift), wu));
    return _mm_mul_ps(_mm_add_ps(_mm_mul_ps(top, iv), _mm_mul_ps(bottom, wv)), _mm_set1_ps(kInvFiltered));
  };
  return {channel(16), channel(8), channel(0), channel(24)};
}

inline __m128i ToStepsx4(__m128 x) {
  // The four-lane form of ToSteps at 255 steps: clamp, scale, add a half, truncate.
  return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(Clamp01x4(x), _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
}

// Draws pixels x0 to x1, both included, with `pixel` at x0. It relies on what IsNormalTextureSpan
// checked: a bound texture, coordinate set 0, no perspective and a 32-bit target.
void NormalTextureSpan(const PipelineState& st, const TrianglePlanes& planes, const RowBases& rows, int64_t x0,
                       int64_t x1, GpuFormat format, uint8_t* pixel) {
  const SamplerView& sampler = st.samplers[0];
  const bool by_factor = st.stages[0].alpha_arg2 == kArgTFactor;
  const bool linear = sampler.mag_filter == TextureFilter::kLinear || sampler.mag_filter == TextureFilter::kAnisotropic;
  const float factor_alpha = st.texture_factor.a;
  const Plane& pu = planes.tex[0][0];
  const Plane& pv = planes.tex[0][1];
  const Plane& pa = planes.color[3];
  // For a target without alpha, this makes the destination read as opaque, as LoadArgb does.
  const __m128i opaque = _mm_set1_epi32(format == GpuFormat::kX8R8G8B8 ? static_cast<int>(0xFF000000u) : 0);
  const __m128 one = _mm_set1_ps(1.0f), k255 = _mm_set1_ps(kInv255);
  int64_t x = x0;
  // x1 is included, hence x + 3: a span from 10 to 16 does 10 to 13 here and leaves 14, 15 and 16
  // to the loop below.
  for (; x + 3 <= x1; x += 4, pixel += 16) {
    // _mm_set_epi32 takes the highest lane first, so lane 0 is x, the leftmost pixel. Positions
    // are computed from x each time instead of being added up, so rounding errors do not grow
    // along the row.
    const __m128 fx = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(x)), _mm_set_epi32(3, 2, 1, 0)));
    const __m128 u = _mm_add_ps(_mm_set1_ps(rows.tex[0][0]), _mm_mul_ps(_mm_set1_ps(pu.bx), fx));
    const __m128 v = _mm_add_ps(_mm_set1_ps(rows.tex[0][1]), _mm_mul_ps(_mm_set1_ps(pv.bx), fx));
    const Lanes texel = linear ? SampleLinearx4(sampler, u, v) : SampleNearestx4(sampler, u, v);
    const __m128 alpha = by_factor ? _mm_set1_ps(factor_alpha)
                                   : Clamp01x4(_mm_add_ps(_mm_set1_ps(rows.color[3]), _mm_mul_ps(_mm_set1_ps(pa.bx), fx)));
    // The source alpha is clamped before its inverse is taken, in the same order as in
    // BlendNormal.
    const __m128 sa = Clamp01x4(_mm_mul_ps(texel.a, alpha));
    const __m128 fd = _mm_sub_ps(one, sa);
    const __m128i dst = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel)), opaque);
    auto blend = [&](__m128 src, int shift) {
      return ToStepsx4(Clamp01x4(
          _mm_add_ps(_mm_mul_ps(Clamp01x4(src), sa), _mm_mul_ps(_mm_mul_ps(Channelx4(dst, shift), k255), fd))));
    };
    // Each step count is within 0..255, so the shifted channels do not overlap and can be joined
    // with OR.
    const __m128i out = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(blend(sa, 24), 24), _mm_slli_epi32(blend(texel.r, 16), 16)),
                                     _mm_or_si128(_mm_slli_epi32(blend(texel.g, 8), 8), blend(texel.b, 0)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel), out);
  }
  // Up to three remaining pixels, with the scalar forms of the same formulas.
  for (; x <= x1; ++x, pixel += 4) {
    const float fx = static_cast<float>(x);
    const float u = rows.tex[0][0] + pu.bx * fx, v = rows.tex[0][1] + pv.bx * fx;
    const ColorF texel = Sample(sampler, u, v);
    const float alpha = by_factor ? factor_alpha : Clamp01(rows.color[3] + pa.bx * fx);
    const ColorF src{texel.r, texel.g, texel.b, texel.a * alpha};
    Store(format, pixel, BlendNormal(src, FromArgb(LoadArgb(format, pixel))));
  }
}

}  // namespace

// The null check belongs here because the two samplers below it read the texture without one; the
// result is the opaque black that Sample gives.
Lanes SampleTexturex4(const SamplerView& sampler, __m128 u, __m128 v) {
  if (sampler.texture.bits == nullptr) {
    return {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_set1_ps(1.0f)};
  }
  const bool linear = sampler.mag_filter == TextureFilter::kLinear || sampler.mag_filter == TextureFilter::kAnisotropic;
  return linear ? SampleLinearx4(sampler, u, v) : SampleNearestx4(sampler, u, v);
}

namespace {

// A pixel shader's span: four pixels through its four-lane function, then
// the blend, pixel by pixel.
void ShaderSpan(const PipelineState& st, const TrianglePlanes& planes, const RowBases& rows, int64_t x0, int64_t x1,
                GpuFormat format, uint8_t* pixel, bool normal) {
  const ShaderContext context{st.samplers, st.constants};
  // The target may be 16 or 32 bits wide, so pixels are loaded and stored singly, even though
  // shading goes by fours.
  const uint32_t bpp = BytesPerPixel(format);
  const Plane& pu = planes.tex[0][0];
  const Plane& pv = planes.tex[0][1];
  int64_t x = x0;
  for (; x + 3 <= x1; x += 4) {
    alignas(16) float u[4], v[4];
    const __m128 fx = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(x)), _mm_set_epi32(3, 2, 1, 0)));
    _mm_store_ps(u, _mm_add_ps(_mm_set1_ps(rows.tex[0][0]), _mm_mul_ps(_mm_set1_ps(pu.bx), fx)));
    _mm_store_ps(v, _mm_add_ps(_mm_set1_ps(rows.tex[0][1]), _mm_mul_ps(_mm_set1_ps(pv.bx), fx)));
    ColorF src[4];
    // Fills all four colours from the coordinate arrays; the diffuse colour is not passed to a
    // shader.
    st.shader->shade4(context, u, v, src);
    for (int k = 0; k < 4; ++k, pixel += bpp) {
      const ColorF dst = FromArgb(LoadArgb(format, pixel));
      Store(format, pixel, normal ? BlendNormal(src[k], dst) : Blend(st, src[k], dst));
    }
  }
  // The remainder goes through the one-pixel function, so a shader that offers `shade4` must offer
  // `shade` as well.
  for (; x <= x1; ++x, pixel += bpp) {
    const float fx = static_cast<float>(x);
    const ColorF src = st.shader->shade(context, rows.tex[0][0] + pu.bx * fx, rows.tex[0][1] + pv.bx * fx);
    const ColorF dst = FromArgb(LoadArgb(format, pixel));
    Store(format, pixel, normal ? BlendNormal(src, dst) : Blend(st, src, dst));
  }
}

}  // namespace

// Shades row y from x0 to x1, both included, with `pixel` pointing at x0's pixel. `active_stages`
// should be the number ActiveStages gives for the same state, since the stages are run without
// checking it again.
void ShadeSpan(const PipelineState& st, uint32_t active_stages, const TrianglePlanes& planes, int64_t x0, int64_t x1,
               int64_t y, GpuFormat format, uint8_t* pixel) {
  RowBases rows;
  RowBasesAt(planes, static_cast<float>(y), &rows);
  if (IsNormalTextureSpan(st, active_stages, planes, format)) {
    NormalTextureSpan(st, planes, rows, x0, x1, format, pixel);
    return;
  }
  const bool normal_blend = st.blend && st.src_blend == BlendFactor::kSrcAlpha &&
                            st.dest_blend == BlendFactor::kInvSrcAlpha && st.blend_op == BlendOp::kAdd;
  // The shader loop reads the destination for each pixel and steps coordinates without dividing,
  // so opaque or perspective spans stay with the general loop below.
  if (st.shader != nullptr && st.shader->shade4 != nullptr && st.blend && !planes.perspective) {
    ShaderSpan(st, planes, rows, x0, x1, format, pixel, normal_blend);
    return;
  }
  const uint32_t bpp = BytesPerPixel(format);
  // Zeroed once before the loop, so coordinate sets the triangle does not use read as 0 in each
  // pixel.
  float tex[kTextureStages][2] = {};
  for (int64_t x = x0; x <= x1; ++x, pixel += bpp) {
    ColorF diffuse;
    InputsAt(planes, rows, static_cast<float>(x), &diffuse, tex);
    const ColorF src = RunStages(st, active_stages, diffuse, tex);
    if (!st.blend) {
      // Without blending the source is only clamped, so an empty destination will do and the
      // target need not be read.
      Store(format, pixel, Blend(st, src, ColorF{}));
    } else if (normal_blend) {
      Store(format, pixel, BlendNormal(src, FromArgb(LoadArgb(format, pixel))));
    } else {
      Store(format, pixel, Blend(st, src, FromArgb(LoadArgb(format, pixel))));
    }
  }
}

}  // namespace qv::platform::gpu
