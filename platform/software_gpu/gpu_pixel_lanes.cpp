// The four-lane paths of the software 3D device (see gpu_pixel_lanes.h).
#include "platform/software_gpu/gpu_pixel_lanes.h"

#include <immintrin.h>

#include "platform/software_gpu/gpu_pixel_kernels.h"

namespace qv::platform::gpu {

using namespace kernels;

namespace {

// The layer renderer's normal mode: the texture's colour, its alpha times
// the texture factor's (or the vertex colour's) alpha, source alpha over
// inverse source alpha, into a 32-bit target. The operations RunStages and
// Blend take for it, without their choices.
bool IsNormalTextureSpan(const PipelineState& st, uint32_t active_stages, const TrianglePlanes& planes,
                         GpuFormat format) {
  // Equality is tested on whole argument values, so a complement or alpha-replicate flag sends the
  // span to the general cascade, which handles those flags. The second colour argument needs no
  // test, because kSelectArg1 ignores it. The texture must be non-null here: the samplers this
  // path calls read it without checking, unlike SampleTexturex4.
  const StageSetup& s = st.stages[0];
  return st.shader == nullptr && active_stages == 1 && !planes.perspective && BytesPerPixel(format) == 4 &&
         st.samplers[0].texture.bits != nullptr && s.texcoord_index == 0 && s.color_op == TextureOp::kSelectArg1 &&
         s.color_arg1 == kArgTexture && s.alpha_op == TextureOp::kModulate && s.alpha_arg1 == kArgTexture &&
         (s.alpha_arg2 == kArgTFactor || s.alpha_arg2 == kArgDiffuse) && st.blend &&
         st.src_blend == BlendFactor::kSrcAlpha && st.dest_blend == BlendFactor::kInvSrcAlpha &&
         st.blend_op == BlendOp::kAdd;
}

// TexelPosition and FloorToInt of four positions.
inline __m128 TexelPositionx4(__m128 u, uint32_t size) {
  // Positions are clamped before they become integers, since _mm_cvttps_epi32 gives 0x80000000 for
  // anything out of range. The ordered compare looks at the unclamped t, because the clamp would
  // already have turned a NaN into an ordinary number.
  const __m128 t = _mm_mul_ps(u, _mm_set1_ps(static_cast<float>(size)));
  const __m128 held = _mm_min_ps(_mm_max_ps(t, _mm_set1_ps(-kTexelLimit)), _mm_set1_ps(kTexelLimit));
  return _mm_and_ps(held, _mm_cmpord_ps(t, t));  // NaN: 0
}
inline __m128i FloorToIntx4(__m128 x) {
  // Conversion truncates toward zero, which is one too high for negative fractions. The compare
  // yields all ones, that is -1, in those lanes, and adding it corrects them: -1.25 truncates to
  // -1, is less than -1.0 and becomes -2, while 2.75 stays 2 and -3.0 stays -3.
  const __m128i i = _mm_cvttps_epi32(x);
  return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(x, _mm_cvtepi32_ps(i))));
}

// The shift is logical, so an alpha byte of 128 or more brings no sign bits down. Shifts of 24,
// 16, 8 and 0 pick alpha, red, green and blue, as whole floats from 0 to 255.
inline __m128 Channelx4(__m128i argb, int shift) {
  return _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(argb, shift), _mm_set1_epi32(255)));
}

// The load is unaligned because a run may start at any texel of a row.
inline __m128i Loadx4(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Where four lanes read texels side by side on one row of a 32-bit
// texture, `extra` columns and rows beyond them included, all inside it:
// the first of them; else null (each lane is fetched on its own).
inline const uint32_t* Run(const TextureView& t, const int32_t* xs, const int32_t* ys, int32_t extra) {
  // No address mode is applied to a run, so it must lie wholly inside the texture. With width 8
  // and extra 1, a start at column 3 reads columns 3 to 7 and passes, while a start at 4 would
  // need column 8 and is refused. The sums are made in 64 bits so that a huge coordinate cannot
  // wrap round and look valid.
  if (BytesPerPixel(t.format) != 4 || xs[1] != xs[0] + 1 || xs[2] != xs[0] + 2 || xs[3] != xs[0] + 3 ||
      ys[1] != ys[0] || ys[2] != ys[0] || ys[3] != ys[0] || xs[0] < 0 || ys[0] < 0 ||
      static_cast<int64_t>(xs[0]) + 3 + extra >= static_cast<int64_t>(t.width) ||
      static_cast<int64_t>(ys[0]) + extra >= static_cast<int64_t>(t.height)) {
    return nullptr;
  }
  // The pitch counts bytes, so the row offset is added before the cast and the column after it,
  // where one step is one texel.
  return reinterpret_cast<const uint32_t*>(t.bits + static_cast<size_t>(ys[0]) * static_cast<size_t>(t.pitch)) + xs[0];
}

// Takes the texel each position falls in: u = 0.3 on a width of 8 gives 2.4, so column 2. The
// texture's bits must not be null; SampleTexturex4 and IsNormalTextureSpan check this before
// control gets here.
inline Lanes SampleNearestx4(const SamplerView& s, __m128 u, __m128 v) {
  const TextureView& t = s.texture;
  alignas(16) int32_t xs[4], ys[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(xs), FloorToIntx4(TexelPositionx4(u, t.width)));
  _mm_store_si128(reinterpret_cast<__m128i*>(ys), FloorToIntx4(TexelPositionx4(v, t.height)));
  const int32_t w = static_cast<int32_t>(t.width), h = static_cast<int32_t>(t.height);
  __m128i texels;
  if (const uint32_t* run = Run(t, xs, ys, 0)) {
    texels = Loadx4(run);
    // The top byte of this format holds no alpha, so it is set to 255 and the alpha channel comes
    // out as full.
    if (t.format == GpuFormat::kX8R8G8B8) texels = _mm_or_si128(texels, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
  } else {
    alignas(16) uint32_t c[4];
    // Lanes that are scattered, cross an edge or read a texture of another pixel size are resolved
    // one by one, each coordinate going through its own axis's address mode before the fetch.
    for (int k = 0; k < 4; ++k) c[k] = Fetch(t, Address(xs[k], w, s.address_u), Address(ys[k], h, s.address_v));
    texels = Loadx4(c);
  }
  const __m128 k255 = _mm_set1_ps(kInv255);
  return {_mm_mul_ps(Channelx4(texels, 16), k255), _mm_mul_ps(Channelx4(texels, 8), k255),
          _mm_mul_ps(Channelx4(texels, 0), k255), _mm_mul_ps(Channelx4(texels, 24), k255)};
}

// Bilinear filter in fixed point: each position is held in 1/256 of a texel, its upper bits naming
// the left or upper texel and its low eight bits the weight of the next one. As with the nearest
// sampler, the texture's bits must not be null.
inline Lanes SampleLinearx4(const SamplerView& s, __m128 u, __m128 v) {
  const TextureView& t = s.texture;
  const __m128 k256 = _mm_set1_ps(256.0f), khalf = _mm_set1_ps(127.5f);
  // Half a texel is 128 steps; taking off 127.5 instead makes the floor round to the nearest step.
  // A position of 2.5, the centre of texel 2, gives 640 - 127.5 = 512.5, so 512: texel 2 with
  // weight 0. A position of 2.75 gives 576.5, so 576: texel 2 with weight 64 for texel 3.
  const __m128i fu = FloorToIntx4(_mm_sub_ps(_mm_mul_ps(TexelPositionx4(u, t.width), k256), khalf));
  const __m128i fv = FloorToIntx4(_mm_sub_ps(_mm_mul_ps(TexelPositionx4(v, t.height), k256), khalf));
  alignas(16) int32_t x0[4], y0[4];
  // The arithmetic shift keeps the floor for negative positions. At position 0 the step is -128,
  // which splits into column -1 and weight 128, an even mix of column -1 and column 0; Address
  // then decides what column -1 means.
  _mm_store_si128(reinterpret_cast<__m128i*>(x0), _mm_srai_epi32(fu, 8));
  _mm_store_si128(reinterpret_cast<__m128i*>(y0), _mm_srai_epi32(fv, 8));
  const int32_t w = static_cast<int32_t>(t.width), h = static_cast<int32_t>(t.height);
  const __m128i m255 = _mm_set1_epi32(255);
  // The OR is zero just where both the horizontal and the vertical weight are zero, so one compare
  // tests both axes.
  const __m128i weights = _mm_or_si128(_mm_and_si128(fu, m255), _mm_and_si128(fv, m255));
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
  // The extra 1 covers the right neighbour of the last lane and the row below, so the four loads
  // that follow stay inside the texture.
  if (const uint32_t* run = Run(t, x0, y0, 1)) {
    // The pointer steps in texels and the pitch is in bytes, hence the division; it relies on a
    // pitch that is a multiple of four.
    const uint32_t* below = run + t.pitch / 4;
    q00 = Loadx4(run);
    q10 = Loadx4(run + 1);
    q01 = Loadx4(below);
    q11 = Loadx4(below + 1);
    if (t.format == GpuFormat::kX8R8G8B8) {  // Fetch does this on the other path
      const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
      q00 = _mm_or_si128(q00, opaque);
      q10 = _mm_or_si128(q10, opaque);
      q01 = _mm_or_si128(q01, opaque);
      q11 = _mm_or_si128(q11, opaque);
    }
  } else {
    alignas(16) uint32_t c00[4], c10[4], c01[4], c11[4];
    for (int k = 0; k < 4; ++k) {
      // The neighbour is addressed from x0 + 1 itself, not by adding one to an addressed column.
      // At the right edge it so follows the sampler's mode instead of running past the texture,
      // and the same goes for the row below.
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
  // Each pair of weights sums to 256, so the four products sum to 65536 and the largest total is
  // 255 * 65536 = 16711680, under 2^24. Texels 100 and 200 with wu = 64 and wv = 0 give 100 * 192
  // + 200 * 64 = 32000, then times 256 = 8192000, which is 125 * 65536.
  const __m128 wu = _mm_cvtepi32_ps(_mm_and_si128(fu, m255)), wv = _mm_cvtepi32_ps(_mm_and_si128(fv, m255));
  const __m128 iu = _mm_sub_ps(k256, wu), iv = _mm_sub_ps(k256, wv);
  // Whole numbers below 2^24 throughout: exact, as the scalar integers.
  auto channel = [&](int shift) {
    const __m128 top = _mm_add_ps(_mm_mul_ps(Channelx4(q00, shift), iu), _mm_mul_ps(Channelx4(q10, shift), wu));
    const __m128 bottom = _mm_add_ps(_mm_mul_ps(Channelx4(q01, shift), iu), _mm_mul_ps(Channelx4(q11, shift), wu));
    return _mm_mul_ps(_mm_add_ps(_mm_mul_ps(top, iv), _mm_mul_ps(bottom, wv)), _mm_set1_ps(kInvFiltered));
  };
  return {channel(16), channel(8), channel(0), channel(24)};
}

// Adding a half before truncation rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. The
// clamp keeps the result within 0 to 255, which the packing of channels by shift and OR depends
// on.
inline __m128i ToStepsx4(__m128 x) {
  return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(Clamp01x4(x), _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
}

// Eight pixels at a time where the processor has AVX2: the texels of each
// half come from the four-lane samplers, the blend and the store take the
// same operations in 256-bit lanes.
#define QV_AVX2 __attribute__((target("avx2")))

// With x as the first operand, the max returns its second operand, 0, for a NaN, so a NaN leaves
// here as 0.
QV_AVX2 inline __m256 Clamp01x8(__m256 x) {
  return _mm256_min_ps(_mm256_max_ps(x, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
}
// _mm256_set_m128 takes the high half first; this puts the leftmost four pixels in the low lanes,
// matching their order in memory.
QV_AVX2 inline __m256 Join(__m128 low, __m128 high) { return _mm256_set_m128(high, low); }
QV_AVX2 inline __m256 Channelx8(__m256i argb, int shift) {
  return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(argb, shift), _mm256_set1_epi32(255)));
}
// One channel of the normal blend, as a byte in each lane.
QV_AVX2 inline __m256i BlendNormalx8(__m256 src, __m256 sa, __m256 fd, __m256i dst, int shift) {
  // The target's weight fd comes in ready made because the four channels share it. A source of 1
  // with sa = 0.5 over a target byte of 0 gives 0.5 and is stored as 128.
  const __m256 d = _mm256_mul_ps(Channelx8(dst, shift), _mm256_set1_ps(kInv255));
  const __m256 mixed = Clamp01x8(_mm256_add_ps(_mm256_mul_ps(Clamp01x8(src), sa), _mm256_mul_ps(d, fd)));
  return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(Clamp01x8(mixed), _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

// Returns the first pixel it left.
QV_AVX2 int64_t NormalTextureSpan8(const PipelineState& st, const TrianglePlanes& planes, const RowBases& rows,
                                   int64_t x, int64_t x1, GpuFormat format, uint8_t* pixel) {
  // May run only after the processor has been found to have AVX2. x1 is inclusive, and the pixel
  // pointer is passed by value, so the caller has to move its own pointer by the number of pixels
  // done.
  const SamplerView& sampler = st.samplers[0];
  const bool by_factor = st.stages[0].alpha_arg2 == kArgTFactor;
  const bool linear = sampler.mag_filter == TextureFilter::kLinear || sampler.mag_filter == TextureFilter::kAnisotropic;
  // A target without alpha reads as fully opaque; for the other formats this is zero and the OR
  // changes nothing.
  const __m256i opaque = _mm256_set1_epi32(format == GpuFormat::kX8R8G8B8 ? static_cast<int>(0xFF000000u) : 0);
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m128 bu = _mm_set1_ps(planes.tex[0][0].bx), bv = _mm_set1_ps(planes.tex[0][1].bx);
  const __m128 ru = _mm_set1_ps(rows.tex[0][0]), rv = _mm_set1_ps(rows.tex[0][1]);
  for (; x + 7 <= x1; x += 8, pixel += 32) {
    // _mm_set_epi32 lists the highest lane first, so lane 0 gets x itself. Coordinates are
    // computed from the row base and the pixel's own x, not by adding up steps, so no error builds
    // up along the span and a pixel's position does not depend on which loop reaches it.
    const __m128i first = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(x)), _mm_set_epi32(3, 2, 1, 0));
    const __m128 fx_low = _mm_cvtepi32_ps(first);
    const __m128 fx_high = _mm_cvtepi32_ps(_mm_add_epi32(first, _mm_set1_epi32(4)));
    const __m128 u_low = _mm_add_ps(ru, _mm_mul_ps(bu, fx_low)), v_low = _mm_add_ps(rv, _mm_mul_ps(bv, fx_low));
    const __m128 u_high = _mm_add_ps(ru, _mm_mul_ps(bu, fx_high)), v_high = _mm_add_ps(rv, _mm_mul_ps(bv, fx_high));
    const Lanes low = linear ? SampleLinearx4(sampler, u_low, v_low) : SampleNearestx4(sampler, u_low, v_low);
    const Lanes high = linear ? SampleLinearx4(sampler, u_high, v_high) : SampleNearestx4(sampler, u_high, v_high);
    __m256 alpha;
    if (by_factor) {
      alpha = _mm256_set1_ps(st.texture_factor.a);
    } else {
      const __m256 fx = Join(fx_low, fx_high);
      // The interpolated alpha is clamped before it is multiplied. The texture factor's alpha is
      // used as it is, and the product is clamped below.
      alpha = Clamp01x8(_mm256_add_ps(_mm256_set1_ps(rows.color[3]), _mm256_mul_ps(_mm256_set1_ps(planes.color[3].bx), fx)));
    }
    const __m256 sa = Clamp01x8(_mm256_mul_ps(Join(low.a, high.a), alpha));
    const __m256 fd = _mm256_sub_ps(one, sa);
    const __m256i dst = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixel)), opaque);
    // The source alpha is itself weighted by sa, as this blend treats alpha like the colours: sa =
    // 0.5 over an opaque target gives 0.25 + 0.5 = 0.75, stored as 191.
    const __m256i a = BlendNormalx8(sa, sa, fd, dst, 24);
    const __m256i r = BlendNormalx8(Join(low.r, high.r), sa, fd, dst, 16);
    const __m256i g = BlendNormalx8(Join(low.g, high.g), sa, fd, dst, 8);
    const __m256i b = BlendNormalx8(Join(low.b, high.b), sa, fd, dst, 0);
    const __m256i out = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(a, 24), _mm256_slli_epi32(r, 16)),
                                        _mm256_or_si256(_mm256_slli_epi32(g, 8), b));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixel), out);
  }
  return x;
}

#undef QV_AVX2

// Shades the whole span from x0 to x1 inclusive in three steps: eight pixels at a time if the
// processor can, then four, then single pixels. From 10 to 20 with AVX2, the first step does 10 to
// 17 and the scalar loop does 18 to 20.
void NormalTextureSpan(const PipelineState& st, const TrianglePlanes& planes, const RowBases& rows, int64_t x0,
                       int64_t x1, GpuFormat format, uint8_t* pixel) {
  // The processor is asked once, on the first call, and the answer is kept for later spans.
  static const bool kHasAvx2 = __builtin_cpu_supports("avx2");
  if (kHasAvx2) {
    const int64_t done = NormalTextureSpan8(st, planes, rows, x0, x1, format, pixel);
    // The eight-lane step moved only its own copy of the pointer; this path is limited to targets
    // of four bytes a pixel.
    pixel += (done - x0) * 4;
    x0 = done;
  }
  const SamplerView& sampler = st.samplers[0];
  const bool by_factor = st.stages[0].alpha_arg2 == kArgTFactor;
  const bool linear = sampler.mag_filter == TextureFilter::kLinear || sampler.mag_filter == TextureFilter::kAnisotropic;
  const float factor_alpha = st.texture_factor.a;
  const Plane& pu = planes.tex[0][0];
  const Plane& pv = planes.tex[0][1];
  const Plane& pa = planes.color[3];
  const __m128i opaque = _mm_set1_epi32(format == GpuFormat::kX8R8G8B8 ? static_cast<int>(0xFF000000u) : 0);
  const __m128 one = _mm_set1_ps(1.0f), k255 = _mm_set1_ps(kInv255);
  int64_t x = x0;
  // After the eight-lane step at most seven pixels are left, so this runs once or not at all;
  // without AVX2 it carries most of a long span.
  for (; x + 3 <= x1; x += 4, pixel += 16) {
    const __m128 fx = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(x)), _mm_set_epi32(3, 2, 1, 0)));
    const __m128 u = _mm_add_ps(_mm_set1_ps(rows.tex[0][0]), _mm_mul_ps(_mm_set1_ps(pu.bx), fx));
    const __m128 v = _mm_add_ps(_mm_set1_ps(rows.tex[0][1]), _mm_mul_ps(_mm_set1_ps(pv.bx), fx));
    const Lanes texel = linear ? SampleLinearx4(sampler, u, v) : SampleNearestx4(sampler, u, v);
    const __m128 alpha = by_factor ? _mm_set1_ps(factor_alpha)
                                   : Clamp01x4(_mm_add_ps(_mm_set1_ps(rows.color[3]), _mm_mul_ps(_mm_set1_ps(pa.bx), fx)));
    const __m128 sa = Clamp01x4(_mm_mul_ps(texel.a, alpha));
    const __m128 fd = _mm_sub_ps(one, sa);
    const __m128i dst = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel)), opaque);
    auto blend = [&](__m128 src, int shift) {
      return ToStepsx4(Clamp01x4(
          _mm_add_ps(_mm_mul_ps(Clamp01x4(src), sa), _mm_mul_ps(_mm_mul_ps(Channelx4(dst, shift), k255), fd))));
    };
    const __m128i out = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(blend(sa, 24), 24), _mm_slli_epi32(blend(texel.r, 16), 16)),
                                     _mm_or_si128(_mm_slli_epi32(blend(texel.g, 8), 8), blend(texel.b, 0)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel), out);
  }
  // The last one to three pixels go through the scalar kernels, so nothing beyond x1 is read or
  // written in the target.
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

// Samples four positions under the sampler's settings; the stage cascade calls it for each stage.
// A sampler without a texture yields opaque black, so a stage can sample without checking first.
Lanes SampleTexturex4(const SamplerView& sampler, __m128 u, __m128 v) {
  if (sampler.texture.bits == nullptr) {
    return {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_set1_ps(1.0f)};
  }
  // One place for all four (a stage reading a coordinate set the vertices
  // leave at 0): one texel, or one filtered colour, for all.
  const __m128i ui = _mm_castps_si128(u), vi = _mm_castps_si128(v);
  // Each lane is compared with lane 0 as raw bits, so identical NaNs count as one place. A 0 and a
  // -0 count as different, which merely takes the longer path.
  const __m128i same = _mm_and_si128(_mm_cmpeq_epi32(ui, _mm_shuffle_epi32(ui, 0)),
                                     _mm_cmpeq_epi32(vi, _mm_shuffle_epi32(vi, 0)));
  if (_mm_movemask_epi8(same) == 0xFFFF) {
    const ColorF c = Sample(sampler, _mm_cvtss_f32(u), _mm_cvtss_f32(v));
    return {_mm_set1_ps(c.r), _mm_set1_ps(c.g), _mm_set1_ps(c.b), _mm_set1_ps(c.a)};
  }
  // The magnification filter alone decides, and anisotropic filtering is done as linear.
  const bool linear = sampler.mag_filter == TextureFilter::kLinear || sampler.mag_filter == TextureFilter::kAnisotropic;
  return linear ? SampleLinearx4(sampler, u, v) : SampleNearestx4(sampler, u, v);
}

namespace {


}  // namespace

namespace {

// ---- the texture-stage cascade and the blend, four pixels at a time ----

struct LaneInputs {
  // The vertex colour, clamped to 0..1 by StageSpan; the cascade both starts from it and can
  // select it as an operand.
  Lanes diffuse;
  // Indexed by coordinate set, not by stage, then u at 0 and v at 1. Sets the triangle does not
  // use are held at 0.
  __m128 tex[kTextureStages][2];
};

inline Lanes Splat(const ColorF& c) {
  return {_mm_set1_ps(c.r), _mm_set1_ps(c.g), _mm_set1_ps(c.b), _mm_set1_ps(c.a)};
}

// Picks one argument for a stage; a source not listed reads as the running colour. The order of
// the two flags matters to a reader tracing values: alpha is spread first and then inverted, so an
// alpha of 0.25 with both flags gives 0.75 in all four channels.
inline Lanes SelectOperandx4(uint32_t arg, const Lanes& diffuse, const Lanes& current, const Lanes& texture,
                      const Lanes& factor) {
  Lanes v;
  switch (arg & kArgSourceMask) {
    case kArgDiffuse: v = diffuse; break;
    case kArgTexture: v = texture; break;
    case kArgTFactor: v = factor; break;
    default: v = current; break;
  }
  if (arg & kArgAlphaReplicate) v = {v.a, v.a, v.a, v.a};
  if (arg & kArgComplement) {
    const __m128 one = _mm_set1_ps(1.0f);
    v = {_mm_sub_ps(one, v.r), _mm_sub_ps(one, v.g), _mm_sub_ps(one, v.b), _mm_sub_ps(one, v.a)};
  }
  return v;
}

inline __m128 Operatex4(TextureOp op, __m128 a1, __m128 a2, __m128 weight) {
  switch (op) {
    case TextureOp::kSelectArg1: return a1;
    case TextureOp::kSelectArg2: return a2;
    case TextureOp::kModulate: return _mm_mul_ps(a1, a2);
    case TextureOp::kModulate2x: return Clamp01x4(_mm_mul_ps(_mm_mul_ps(a1, a2), _mm_set1_ps(2.0f)));
    case TextureOp::kModulate4x: return Clamp01x4(_mm_mul_ps(_mm_mul_ps(a1, a2), _mm_set1_ps(4.0f)));
    case TextureOp::kAdd: return Clamp01x4(_mm_add_ps(a1, a2));
    case TextureOp::kAddSigned: return Clamp01x4(_mm_sub_ps(_mm_add_ps(a1, a2), _mm_set1_ps(0.5f)));
    case TextureOp::kSubtract: return Clamp01x4(_mm_sub_ps(a1, a2));
    case TextureOp::kBlendDiffuseAlpha:
    case TextureOp::kBlendTextureAlpha:
    case TextureOp::kBlendFactorAlpha:
    case TextureOp::kBlendCurrentAlpha:
      return _mm_add_ps(_mm_mul_ps(a1, weight), _mm_mul_ps(a2, _mm_sub_ps(_mm_set1_ps(1.0f), weight)));
    default: return a1;
  }
}

// The default also answers for operations that are not blends. Operatex4 ignores the weight for
// those, so callers can ask for it without looking at the operation.
inline __m128 BlendAlphax4(TextureOp op, const Lanes& diffuse, const Lanes& texture, const Lanes& factor,
                    const Lanes& current) {
  switch (op) {
    case TextureOp::kBlendDiffuseAlpha: return diffuse.a;
    case TextureOp::kBlendTextureAlpha: return texture.a;
    case TextureOp::kBlendFactorAlpha: return factor.a;
    default: return current.a;
  }
}

// Runs the stages in order, each taking the previous one's result as its current colour. The first
// stage sees the vertex colour there, and a count of 0 returns that colour unchanged.
inline Lanes RunStagesx4(const PipelineState& st, uint32_t count, const LaneInputs& in) {
  Lanes current = in.diffuse;
  const Lanes factor = Splat(st.texture_factor);
  for (uint32_t i = 0; i < count; ++i) {
    const StageSetup& s = st.stages[i];
    // An index past the last set falls back to set 0, which keeps the read inside the array.
    const uint32_t tc = s.texcoord_index < kTextureStages ? s.texcoord_index : 0;
    const Lanes texture = SampleTexturex4(st.samplers[i], in.tex[tc][0], in.tex[tc][1]);
    const Lanes c1 = SelectOperandx4(s.color_arg1, in.diffuse, current, texture, factor);
    const Lanes c2 = SelectOperandx4(s.color_arg2, in.diffuse, current, texture, factor);
    const __m128 weight = BlendAlphax4(s.color_op, in.diffuse, texture, factor, current);
    // The result is built apart from current because the alpha operands below must still see the
    // previous stage's colour. Alpha starts as the previous value and stays so when the alpha
    // operation is disabled.
    Lanes next{Operatex4(s.color_op, c1.r, c2.r, weight), Operatex4(s.color_op, c1.g, c2.g, weight),
               Operatex4(s.color_op, c1.b, c2.b, weight), current.a};
    if (s.alpha_op != TextureOp::kDisable) {
      const Lanes a1 = SelectOperandx4(s.alpha_arg1, in.diffuse, current, texture, factor);
      const Lanes a2 = SelectOperandx4(s.alpha_arg2, in.diffuse, current, texture, factor);
      next.a = Operatex4(s.alpha_op, a1.a, a2.a, BlendAlphax4(s.alpha_op, in.diffuse, texture, factor, current));
    }
    current = next;
  }
  return current;
}

// s and d are the channel being blended, while src and dst supply the alphas. The saturating
// factor is 1 for the alpha channel; for colours it is the smaller of source alpha and the
// target's remaining alpha, so 0.75 over a target alpha of 0.5 gives 0.5.
inline __m128 Factorx4(BlendFactor f, __m128 s, __m128 d, const Lanes& src, const Lanes& dst, bool alpha_channel) {
  const __m128 one = _mm_set1_ps(1.0f);
  switch (f) {
    case BlendFactor::kZero: return _mm_setzero_ps();
    case BlendFactor::kOne: return one;
    case BlendFactor::kSrcColor: return s;
    case BlendFactor::kInvSrcColor: return _mm_sub_ps(one, s);
    case BlendFactor::kSrcAlpha: return src.a;
    case BlendFactor::kInvSrcAlpha: return _mm_sub_ps(one, src.a);
    case BlendFactor::kDestAlpha: return dst.a;
    case BlendFactor::kInvDestAlpha: return _mm_sub_ps(one, dst.a);
    case BlendFactor::kDestColor: return d;
    case BlendFactor::kInvDestColor: return _mm_sub_ps(one, d);
    case BlendFactor::kSrcAlphaSat: return alpha_channel ? one : _mm_min_ps(src.a, _mm_sub_ps(one, dst.a));
    default: return _mm_setzero_ps();
  }
}

// As the scalar blend: both sides are in [0, 1] without −0, so min and
// max pick the same numbers whichever operand they prefer on a tie.
inline __m128 BlendChannelx4(const PipelineState& st, __m128 s, __m128 d, const Lanes& src, const Lanes& dst,
                      bool alpha_channel) {
  // Min and max compare the raw values and leave before the factors are worked out, so the blend
  // factors have no effect on them.
  switch (st.blend_op) {
    case BlendOp::kMin: return _mm_min_ps(s, d);
    case BlendOp::kMax: return _mm_max_ps(s, d);
    default: break;
  }
  const __m128 fs = Factorx4(st.src_blend, s, d, src, dst, alpha_channel);
  const __m128 fd = Factorx4(st.dest_blend, s, d, src, dst, alpha_channel);
  switch (st.blend_op) {
    case BlendOp::kSubtract: return Clamp01x4(_mm_sub_ps(_mm_mul_ps(s, fs), _mm_mul_ps(d, fd)));
    case BlendOp::kRevSubtract: return Clamp01x4(_mm_sub_ps(_mm_mul_ps(d, fd), _mm_mul_ps(s, fs)));
    default: return Clamp01x4(_mm_add_ps(_mm_mul_ps(s, fs), _mm_mul_ps(d, fd)));
  }
}

inline Lanes Blendx4(const PipelineState& st, const Lanes& in, const Lanes& dst) {
  // Stage or shader output may lie outside 0..1, so it is clamped before any factor is taken from
  // it. With blending off, dst is never read, which lets StageSpan pass an empty one.
  const Lanes src{Clamp01x4(in.r), Clamp01x4(in.g), Clamp01x4(in.b), Clamp01x4(in.a)};
  if (!st.blend) return src;
  return {BlendChannelx4(st, src.r, dst.r, src, dst, false), BlendChannelx4(st, src.g, dst.g, src, dst, false),
          BlendChannelx4(st, src.b, dst.b, src, dst, false), BlendChannelx4(st, src.a, dst.a, src, dst, true)};
}

// The target's four pixels as colours.
inline Lanes LoadTargetx4(GpuFormat format, const uint8_t* pixel) {
  __m128i argb;
  if (BytesPerPixel(format) == 4) {
    argb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel));
    if (format == GpuFormat::kX8R8G8B8) argb = _mm_or_si128(argb, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
  } else {
    alignas(16) uint32_t c[4];
    // Targets that do not take four bytes a pixel are stepped through two bytes at a time, here
    // and in StoreTargetx4.
    for (int k = 0; k < 4; ++k) c[k] = LoadArgb(format, pixel + 2 * k);
    argb = Loadx4(c);
  }
  const __m128 k255 = _mm_set1_ps(kInv255);
  return {_mm_mul_ps(Channelx4(argb, 16), k255), _mm_mul_ps(Channelx4(argb, 8), k255),
          _mm_mul_ps(Channelx4(argb, 0), k255), _mm_mul_ps(Channelx4(argb, 24), k255)};
}

inline void StoreTargetx4(GpuFormat format, uint8_t* pixel, const Lanes& c) {
  if (BytesPerPixel(format) == 4) {
    const __m128i out =
        _mm_or_si128(_mm_or_si128(_mm_slli_epi32(ToStepsx4(c.a), 24), _mm_slli_epi32(ToStepsx4(c.r), 16)),
                     _mm_or_si128(_mm_slli_epi32(ToStepsx4(c.g), 8), ToStepsx4(c.b)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel), out);
    return;
  }
  ColorF out[4];
  StoreLanes(c, out);
  for (int k = 0; k < 4; ++k) Store(format, pixel + 2 * k, out[k]);
}

// A pixel shader's span: four pixels through its four-lane function, then
// the blend in lanes.
void ShaderSpan(const PipelineState& st, const TrianglePlanes& planes, const RowBases& rows, int64_t x0, int64_t x1,
                GpuFormat format, uint8_t* pixel) {
  // Needs a shader with a four-lane function, which ShadeLanes checks. The shader is given
  // coordinate set 0 alone, and the span is finished to x1 inclusive.
  const ShaderContext context{st.samplers, st.constants};
  const uint32_t bpp = BytesPerPixel(format);
  const Plane& pu = planes.tex[0][0];
  const Plane& pv = planes.tex[0][1];
  int64_t x = x0;
  for (; x + 3 <= x1; x += 4, pixel += 4 * bpp) {
    alignas(16) float u[4], v[4];
    const __m128 fx = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(x)), _mm_set_epi32(3, 2, 1, 0)));
    _mm_store_ps(u, _mm_add_ps(_mm_set1_ps(rows.tex[0][0]), _mm_mul_ps(_mm_set1_ps(pu.bx), fx)));
    _mm_store_ps(v, _mm_add_ps(_mm_set1_ps(rows.tex[0][1]), _mm_mul_ps(_mm_set1_ps(pv.bx), fx)));
    ColorF src[4];
    st.shader->shade4(context, u, v, src);
    // Each load takes a whole ColorF, so the four floats must lie in r, g, b, a order. Until the
    // transpose below, the variables r, g, b and a hold pixels 0 to 3 and not channels.
    __m128 r = _mm_loadu_ps(&src[0].r), g = _mm_loadu_ps(&src[1].r), b = _mm_loadu_ps(&src[2].r),
           a = _mm_loadu_ps(&src[3].r);
    _MM_TRANSPOSE4_PS(r, g, b, a);  // pixels' (r, g, b, a) into channels' lanes
    StoreTargetx4(format, pixel, Blendx4(st, Lanes{r, g, b, a}, LoadTargetx4(format, pixel)));
  }
  // The one to three pixels left over use the shader's single-pixel function and the scalar blend.
  for (; x <= x1; ++x, pixel += bpp) {
    const float fx = static_cast<float>(x);
    const ColorF src = st.shader->shade(context, rows.tex[0][0] + pu.bx * fx, rows.tex[0][1] + pv.bx * fx);
    Store(format, pixel, Blend(st, src, FromArgb(LoadArgb(format, pixel))));
  }
}

// Shades whole groups of four and returns the first pixel it left, so up to three remain for the
// caller: from 0 to 9 it does 0 to 7 and returns 8.
int64_t StageSpan(const PipelineState& st, uint32_t active_stages, const TrianglePlanes& planes,
                  const RowBases& rows, int64_t x0, int64_t x1, GpuFormat format, uint8_t* pixel) {
  const uint32_t bpp = BytesPerPixel(format);
  int64_t x = x0;
  for (; x + 3 <= x1; x += 4, pixel += 4 * bpp) {
    const __m128 fx = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(x)), _mm_set_epi32(3, 2, 1, 0)));
    auto at = [&](float base, const Plane& p) { return _mm_add_ps(_mm_set1_ps(base), _mm_mul_ps(_mm_set1_ps(p.bx), fx)); };
    LaneInputs in;
    // The planes can give values slightly outside 0..1 at a pixel, and the stage operations count
    // on clamped operands.
    in.diffuse = {Clamp01x4(at(rows.color[0], planes.color[0])), Clamp01x4(at(rows.color[1], planes.color[1])),
                  Clamp01x4(at(rows.color[2], planes.color[2])), Clamp01x4(at(rows.color[3], planes.color[3]))};
    for (uint32_t i = 0; i < kTextureStages; ++i) {
      const bool used = i < planes.used_coords;
      in.tex[i][0] = used ? at(rows.tex[i][0], planes.tex[i][0]) : _mm_setzero_ps();
      in.tex[i][1] = used ? at(rows.tex[i][1], planes.tex[i][1]) : _mm_setzero_ps();
    }
    const Lanes src = RunStagesx4(st, active_stages, in);
    // The target is read just when blending needs it.
    const Lanes dst = st.blend ? LoadTargetx4(format, pixel) : Lanes{};
    StoreTargetx4(format, pixel, Blendx4(st, src, dst));
  }
  return x;
}

}  // namespace

// Chooses the widest path that fits the state. The result is the first pixel not yet drawn: x0
// when nothing was done, x1 + 1 when the span is complete, or something between when the cascade
// leaves a remainder. The pixel pointer is the caller's to advance by the same count.
int64_t ShadeLanes(const PipelineState& st, uint32_t active_stages, const TrianglePlanes& planes,
                   const RowBases& rows, int64_t x0, int64_t x1, GpuFormat format, uint8_t* pixel) {
  // The lane paths evaluate coordinates as straight lines in x with no division per pixel, so a
  // perspective triangle is handed back untouched.
  if (planes.perspective) return x0;
  if (IsNormalTextureSpan(st, active_stages, planes, format)) {
    NormalTextureSpan(st, planes, rows, x0, x1, format, pixel);
    return x1 + 1;
  }
  if (st.shader != nullptr) {
    // A shader without a four-lane function leaves the whole span to the caller; falling through
    // instead would draw it with the texture stages.
    if (st.shader->shade4 == nullptr) return x0;
    ShaderSpan(st, planes, rows, x0, x1, format, pixel);
    return x1 + 1;
  }
  return StageSpan(st, active_stages, planes, rows, x0, x1, format, pixel);
}

}  // namespace qv::platform::gpu
