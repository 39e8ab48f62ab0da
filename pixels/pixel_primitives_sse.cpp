/*
 * Runs the pixel primitives with SSE2 vectors on the grouped middle of a span and with scalar
 * formulas on its ends. Many blends hand a vector formula and a scalar one to Span, which does the
 * units before the groups, an optional AVX2 stretch, the remaining groups and then the tail. The
 * group bounds come from the same helpers as in the scalar reference, because rounding can change
 * at their edges. MakeTable gathers the routines for one set with or without AVX2, and
 * Sse2PixelPrimitives chooses among the four tables, which are built once.
 */
#include "pixels/pixel_primitives_sse.h"

#include <cstring>

#include "pixels/over_alpha_sse2.h"
#include "pixels/pixel_formulas.h"
#include "pixels/pixel_primitives_avx2.h"
#include "pixels/pixel_primitives_reference.h"
#include "pixels/simd_bytes.h"

namespace qv {
namespace {

using namespace pixel;
using namespace simd;
constexpr PrimitiveSet kMmx = PrimitiveSet::kMmx;
constexpr PrimitiveSet kSse = PrimitiveSet::kSse;

// ---- Span drivers ----------------------------------------------------------

// Runs body.operator()<W>(i) over the grouped bytes.
template <class Body>
void ForGroups(Groups groups, Body&& body) {
  // The group length must be a multiple of 8, because one 8-byte step is taken to finish whatever
  // is left below 16: 24 bytes run as 16 + 8.
  ptrdiff_t i = groups.begin;
  for (; groups.end - i >= 16; i += 16) body.template operator()<16>(i);
  if (i < groups.end) body.template operator()<8>(i);
}

// No wider routine for the groups.
struct NoBulk {
  // Reporting 0 bytes done leaves all the groups to the SSE2 steps.
  ptrdiff_t operator()(uint8_t*, const uint8_t*, ptrdiff_t) const { return 0; }
};

// A span of one source: `vec(d, s)` on the groups, `single(d, s)` on each
// Step-byte unit (a byte or a pixel) before and after them. `bulk(d, s, n)`
// may take the first part of the groups in wider steps and says how many
// bytes it did.
template <int Step, class Vec, class Single, class Bulk = NoBulk>
void Span(uint8_t* d, const uint8_t* s, ptrdiff_t n, Groups groups, Vec vec, Single single, Bulk bulk = {}) {
  // groups.begin has to be a multiple of Step, or the bytes just before the groups would be
  // missed. When there are no groups, begin equals end, and this loop and the last one cover the
  // span between them.
  for (ptrdiff_t i = 0; i + Step <= groups.begin; i += Step) single(d + i, s + i);
  // The bulk routine may stop early, and the SSE2 steps go on from there: of 56 grouped bytes,
  // AVX2 does 32 and leaves 24 for a 16-byte and an 8-byte step.
  const ptrdiff_t done = bulk(d + groups.begin, s + groups.begin, groups.end - groups.begin);
  ForGroups({groups.begin + done, groups.end},
            [&]<int W>(ptrdiff_t i) { Store<W>(d + i, vec(Load<W>(d + i), Load<W>(s + i))); });
  for (ptrdiff_t i = groups.end; i + Step <= n; i += Step) single(d + i, s + i);
}

// The same formula for every byte, grouped or not.
template <class Vec, class Single>
void Bytewise(uint8_t* d, const uint8_t* s, ptrdiff_t n, Vec vec, Single single) {
  // Scalar formulas take the source first, vector formulas the destination first. The order
  // matters for modes that are not symmetric, such as subtraction.
  Span<1>(d, s, n, GroupsFromStart(n), vec, [&](uint8_t* dp, const uint8_t* sp) { *dp = single(*sp, *dp); });
}

// The same with a mode's vector formula of simd_bytes.h.
template <__m128i (*Formula)(__m128i d, __m128i s), class Single>
void Bytewise(uint8_t* d, const uint8_t* s, ptrdiff_t n, Single single) {
  Bytewise(
      d, s, n, [](__m128i dv, __m128i sv) { return Formula(dv, sv); }, single);
}

// SSE2 has no shift for single bytes, so the 16-bit shift drops the low bit of each upper byte
// into the top of the byte below, and the mask clears it. The halves add up to at most 127 + 127 =
// 254, so the sum cannot wrap.
__m128i HalfSumFlooredBytes(__m128i a, __m128i b) {
  const __m128i low7 = _mm_set1_epi8(0x7F);
  return _mm_add_epi8(_mm_and_si128(_mm_srli_epi16(a, 1), low7), _mm_and_si128(_mm_srli_epi16(b, 1), low7));
}

// ---- Fills and copies ------------------------------------------------------

void ZeroFill(uint8_t* dst, ptrdiff_t n) {
  // A negative n cast to size_t would become a huge length, so the test must come before the cast.
  if (n > 0) std::memset(dst, 0, static_cast<size_t>(n));
}

void ByteFill(uint8_t* dst, ptrdiff_t n, uint8_t value) {
  if (n > 0) std::memset(dst, value, static_cast<size_t>(n));
}

void WordFill(uint8_t* dst, ptrdiff_t n, uint32_t value) {
  constexpr ptrdiff_t kWord = sizeof value;
  for (ptrdiff_t i = 0; i + kWord <= n; i += kWord) std::memcpy(dst + i, &value, kWord);
}

void Copy(uint8_t* dst, const uint8_t* src, ptrdiff_t n) {
  // memcpy requires that the two ranges do not overlap.
  if (n > 0) std::memcpy(dst, src, static_cast<size_t>(n));
}

// ---- Blends ------------------------------------------------------------------

template <PrimitiveSet S>
void OpacityBlend(uint8_t* d, const uint8_t* s, int op, ptrdiff_t n) {
  const Groups groups = S == kSse ? GroupsAfterAligningBytes(d, n) : GroupsFromStart(n);
  const auto single = [op](uint8_t* dp, const uint8_t* sp) { *dp = Lerp(*dp, *sp, op); };
  // Only the groups switch to the half sum; the bytes around them still go through Lerp at 128.
  if (op == 128) {
    const auto half = [](__m128i dv, __m128i sv) {
      return S == kMmx ? HalfSumFlooredBytes(dv, sv) : _mm_avg_epu8(dv, sv);
    };
    Span<1>(d, s, n, groups, half, single);
    return;
  }
  const __m128i w = Words(op);
  Span<1>(
      d, s, n, groups,
      [w](__m128i dv, __m128i sv) {
        return Widened(dv, sv, [w](__m128i dw, __m128i sw) { return LerpWords(dw, sw, w); });
      },
      single);
}

template <PrimitiveSet S, bool Avx2>
void AlphaBlend(uint8_t* d, const uint8_t* s, ptrdiff_t n) {
  const Groups groups = S == kSse ? GroupsAfterAligningPixels(d, n) : GroupsFromStart(n);
  const auto vec = [](__m128i dv, __m128i sv) {
    return Widened(dv, sv, [](__m128i dw, __m128i sw) {
      const __m128i a = AlphaWords(sw);
      const __m128i w = _mm_add_epi16(a, Words(1));
      // The split weights are a + 1 and 256 − a. Their sum of 257 makes up for flooring each
      // product apart, so that alpha 0 keeps the destination and alpha 255 gives the source
      // exactly.
      return S == kSse ? SplitLerpWords(dw, sw, w, _mm_sub_epi16(Words(kFullWeight), a)) : LerpWords(dw, sw, w);
    });
  };
  // Only the colour bytes are written here, whereas the vector form also blends the destination's
  // alpha.
  const auto single = [](uint8_t* dp, const uint8_t* sp) {
    for (int c = 0; c < kColourBytes; ++c) dp[c] = Lerp(dp[c], sp[c], sp[kAlphaByte] + 1);
  };
  // The discarded branch is not instantiated, so the plain variant holds no call into the AVX2
  // routines.
  if constexpr (Avx2) {
    Span<kBytesPerPixel>(d, s, n, groups, vec, single, [](uint8_t* dg, const uint8_t* sg, ptrdiff_t count) {
      return avx2::AlphaBlendGroups(dg, sg, count, S == kSse);
    });
  } else {
    Span<kBytesPerPixel>(d, s, n, groups, vec, single);
  }
}

template <PrimitiveSet S, bool Avx2>
void AlphaOpacityBlend(uint8_t* d, const uint8_t* s, int op, ptrdiff_t n) {
  const Groups groups = S == kSse ? GroupsAfterAligningPixels(d, n) : GroupsFromStart(n);
  const __m128i opw = Words(op);
  const auto vec = [opw](__m128i dv, __m128i sv) {
    return Widened(dv, sv, [opw](__m128i dw, __m128i sw) {
      // The largest product, 255·256 = 65280, still fits an unsigned 16-bit word, so op may go up
      // to 256.
      const __m128i k = Div256(Mul(AlphaWords(sw), opw));
      const __m128i w = _mm_add_epi16(k, Words(1));
      return S == kSse ? SplitLerpWords(dw, sw, w, _mm_sub_epi16(Words(kFullWeight), k)) : LerpWords(dw, sw, w);
    });
  };
  const auto single = [op](uint8_t* dp, const uint8_t* sp) {
    const int k = sp[kAlphaByte] * op >> 8;
    for (int c = 0; c < kColourBytes; ++c) {
      // The rounding outside the groups is the reverse of that inside: split for MMX, joined for
      // SSE. With k = 127 and d = s = 1, the split form gives 0 + 0 = 0 and the joined form 1.
      dp[c] = S == kSse ? Lerp(dp[c], sp[c], k + 1) : SplitLerp(dp[c], sp[c], k + 1, kFullWeight - k);
    }
  };
  if constexpr (Avx2) {
    Span<kBytesPerPixel>(d, s, n, groups, vec, single, [op](uint8_t* dg, const uint8_t* sg, ptrdiff_t count) {
      return avx2::AlphaOpacityBlendGroups(dg, sg, op, count, S == kSse);
    });
  } else {
    Span<kBytesPerPixel>(d, s, n, groups, vec, single);
  }
}

// The SSE set below softness 256 (the full weight): every grouped byte weighs by the ramp
// weight of its own mask byte (alpha included); the bytes after the groups
// by the rule table.
void RuleRampMaskBlend(uint8_t* d, const uint8_t* s, const uint8_t* m, const RuleWeightTable& weights, int progress,
                       int softness, ptrdiff_t n) {
  // The 256 possible weights are worked out once per call, so the loop only looks them up by mask
  // byte.
  uint16_t ramp[256];
  for (int i = 0; i < 256; ++i) ramp[i] = static_cast<uint16_t>(RuleRampWeight(i, progress, softness));
  const Groups groups = GroupsFromStart(n);
  ForGroups(groups, [&]<int W>(ptrdiff_t i) {
    // In an 8-byte step the upper eight weights stay zero. They feed only the high half, which
    // that step does not store.
    alignas(16) uint16_t w[16] = {};
    for (int k = 0; k < W; ++k) w[k] = ramp[m[i + k]];
    // Both products are floored apart before they are combined: d = 200, s = 100, w = 128 gives
    // 200 + 50 − 100 = 150.
    const auto blend = [](__m128i dw, __m128i sw, __m128i ww) {
      // The pack stops at 255.
      return _mm_sub_epi16(_mm_add_epi16(dw, Div256(Mul(sw, ww))), Div256(Mul(dw, ww)));
    };
    const __m128i dv = Load<W>(d + i), sv = Load<W>(s + i);
    const __m128i low = blend(LowWords(dv), LowWords(sv), _mm_load_si128(reinterpret_cast<const __m128i*>(w)));
    const __m128i high = blend(HighWords(dv), HighWords(sv), _mm_load_si128(reinterpret_cast<const __m128i*>(w + 8)));
    Store<W>(d + i, _mm_packus_epi16(low, high));
  });
  for (ptrdiff_t i = groups.end; i < n; ++i) {
    if (const int w = weights[m[i]]; w > 1) d[i] = LerpTowardSource(d[i], s[i], w);
  }
}

// Slot 7 by the rule table: per pixel, B, G and R move toward the source by
// the weight of the mask's first byte, rounded toward the source:
// d − ⌊(d − s)·w/256⌋ = ⌈(d·(256 − w) + s·w)/256⌉. A weight of 0 stands for
// the weights that leave the pixel, and leaves it exactly.
template <PrimitiveSet S>
void RuleMaskBlend(uint8_t* d, const uint8_t* s, const uint8_t* m, const RuleWeightTable& weights, int progress,
                   int softness, ptrdiff_t n) {
  if (S == kSse && softness < kFullWeight) return RuleRampMaskBlend(d, s, m, weights, progress, softness, n);
  const auto weight = [&](ptrdiff_t i) {
    const int w = weights[m[i]];
    // The cast loses nothing: BuildRuleWeights caps the weights at 256, and everything below 2,
    // negative values included, has become 0.
    return static_cast<short>(w > 1 ? w : 0);
  };
  const auto blend = [](__m128i dw, __m128i sw, __m128i ww) {
    // Adding 255 before the shift rounds up: d = 10, s = 21, w = 128 gives (3968 + 255) >> 8 = 16
    // for an exact 15.5. The largest sum, 255·256 + 255 = 65535, just fills an unsigned word, so
    // the shift has to be the logical one.
    return _mm_srli_epi16(_mm_add_epi16(LerpNumerator(dw, sw, ww), Words(255)), 8);
  };
  // No group bounds are needed, because the vector and scalar steps use the same rounding and the
  // split between them does not show in the result.
  ptrdiff_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i dv = Load<16>(d + i), sv = Load<16>(s + i);
    const __m128i low = PixelWords(weight(i), weight(i + kBytesPerPixel));
    const __m128i high = PixelWords(weight(i + 2 * kBytesPerPixel), weight(i + 3 * kBytesPerPixel));
    const __m128i blended =
        _mm_packus_epi16(blend(LowWords(dv), LowWords(sv), low), blend(HighWords(dv), HighWords(sv), high));
    // The blend ran over all four channels, so the destination's alpha has to be put back.
    Store<16>(d + i, KeepAlpha(dv, blended));
  }
  for (; i + kBytesPerPixel <= n; i += kBytesPerPixel) {
    if (const int w = weight(i); w > 1) {
      for (int c = 0; c < kColourBytes; ++c) d[i + c] = LerpTowardSource(d[i + c], s[i + c], w);
    }
  }
}

template <PrimitiveSet S>
void Crossfade(uint8_t* d, const uint8_t* first, const uint8_t* second, int op, ptrdiff_t n) {
  if (n <= 0) return;
  const Groups groups = GroupsFromStart(n);
  const __m128i w = Words(op);
  ForGroups(groups, [&]<int W>(ptrdiff_t i) {
    // Both inputs are loaded before the store, so d may be the same buffer as first or second.
    // Span does not fit here, since it reads the destination as one of its inputs.
    const __m128i a = Load<W>(first + i), b = Load<W>(second + i);
    __m128i r;
    if (op == 128) {
      r = S == kMmx ? HalfSumFlooredBytes(a, b) : _mm_avg_epu8(a, b);
    } else {
      r = Widened(a, b, [w](__m128i aw, __m128i bw) { return LerpWords(aw, bw, w); });
    }
    Store<W>(d + i, r);
  });
  for (ptrdiff_t i = groups.end; i < n; ++i) d[i] = Lerp(first[i], second[i], op);
}

void Add(uint8_t* d, const uint8_t* s, ptrdiff_t n) {
  Bytewise<AddBytes>(d, s, n, [](int sb, int db) { return Byte(AddClamped(sb, db)); });
}

void AddOpacity(uint8_t* d, const uint8_t* s, int op, ptrdiff_t n) {
  const __m128i w = Words(op);
  Span<1>(
      d, s, n, GroupsFromStart(n),
      [w](__m128i dv, __m128i sv) {
        // The source is scaled and floored before the saturating add: s = 200, op = 128, d = 180
        // gives 100 + 180, which stops at 255.
        const __m128i scaled = _mm_packus_epi16(Div256(Mul(LowWords(sv), w)), Div256(Mul(HighWords(sv), w)));
        return _mm_adds_epu8(dv, scaled);
      },
      [op](uint8_t* dp, const uint8_t* sp) { *dp = AddOpacitySingle(*sp, *dp, op); });
}

// The weight words of the add routines for source words: the alpha + 1,
// which the SSE set stops at 255.
template <PrimitiveSet S>
__m128i AddAlphaWeightWords(__m128i sw) {
  const __m128i w = _mm_add_epi16(AlphaWords(sw), Words(1));
  // With the stop at 255, an opaque source falls just short of the full sum: s = 200 over d = 0
  // gives 200·255 >> 8 = 199.
  return S == kSse ? _mm_min_epi16(w, Words(255)) : w;
}

// B, G and R become d + ⌊(min(s + d, 255) − d)·f/256⌋ with f = weight(source words).
template <class Weight>
__m128i AddWeightedBytes(__m128i dv, __m128i sv, Weight weight) {
  // The sum is clamped before it is weighted: d = 200, s = 100, f = 128 rises by 55·128 >> 8 = 27
  // to 227, not by half of 100. The clamped sum is never below d, so the rise is never negative.
  const __m128i sum = _mm_adds_epu8(dv, sv);
  const __m128i low = RiseBy(LowWords(dv), LowWords(sum), weight(LowWords(sv)));
  const __m128i high = RiseBy(HighWords(dv), HighWords(sum), weight(HighWords(sv)));
  return KeepAlpha(dv, _mm_packus_epi16(low, high));
}

void AddWeightedPixel(uint8_t* dp, const uint8_t* sp, int f) {
  for (int c = 0; c < kColourBytes; ++c) dp[c] = Lerp(dp[c], AddClamped(sp[c], dp[c]), f);
}

template <PrimitiveSet S>
void AddAlpha(uint8_t* d, const uint8_t* s, ptrdiff_t n) {
  Span<kBytesPerPixel>(
      d, s, n, GroupsFromStart(n),
      [](__m128i dv, __m128i sv) { return AddWeightedBytes(dv, sv, AddAlphaWeightWords<S>); },
      [](uint8_t* dp, const uint8_t* sp) { AddWeightedPixel(dp, sp, AddAlphaWeight(S, sp[kAlphaByte])); });
}

template <PrimitiveSet S>
void AddAlphaOpacity(uint8_t* d, const uint8_t* s, int op, ptrdiff_t n) {
  // At full opacity the weight is the alpha weight itself, which as a
  // product with 256 would not fit the 16-bit words.
  if (op == kFullWeight) return AddAlpha<S>(d, s, n);
  const __m128i opw = Words(op);
  Span<kBytesPerPixel>(
      d, s, n, GroupsFromStart(n),
      [opw](__m128i dv, __m128i sv) {
        // With op at most 255 here, the largest product is 256·255 = 65280, which fits the word.
        return AddWeightedBytes(dv, sv, [opw](__m128i sw) { return Div256(Mul(AddAlphaWeightWords<S>(sw), opw)); });
      },
      [op](uint8_t* dp, const uint8_t* sp) { AddWeightedPixel(dp, sp, AddAlphaWeight(S, sp[kAlphaByte]) * op >> 8); });
}

void Subtract(uint8_t* d, const uint8_t* s, ptrdiff_t n) {
  Bytewise<SubtractBytes>(d, s, n, [](int sb, int db) { return Byte(SubtractClamped(sb, db)); });
}

// Adding 1 to the source makes 255 keep d exactly, and the product stays within 255·256. For d =
// 100 and s = 128 the result is 12900 >> 8 = 50.
__m128i MultiplyFastWords(__m128i dw, __m128i sw) { return Div256(Mul(dw, _mm_add_epi16(sw, Words(1)))); }

void Multiply(uint8_t* d, const uint8_t* s, ptrdiff_t n) {
  // The groups are taken from the whole pixels only. A pixel left after them still uses the fast
  // formula on all four bytes, and just the bytes of a broken last pixel use the exact one.
  const ptrdiff_t whole = n > 0 ? n / kBytesPerPixel * kBytesPerPixel : 0;
  Span<kBytesPerPixel>(
      d, s, whole, GroupsFromStart(whole), [](__m128i dv, __m128i sv) { return Widened(dv, sv, MultiplyFastWords); },
      [](uint8_t* dp, const uint8_t* sp) {
        for (int c = 0; c < kBytesPerPixel; ++c) dp[c] = MultiplyFast(sp[c], dp[c]);
      });
  for (ptrdiff_t i = whole; i < n; ++i) d[i] = MultiplyExact(s[i], d[i]);
}

void Screen(uint8_t* d, const uint8_t* s, ptrdiff_t n) {
  Span<1>(
      d, s, n, GroupsFromStart(n),
      [](__m128i dv, __m128i sv) {
        return Widened(dv, sv, [](__m128i dw, __m128i sw) {
          // The ends of the range come out exact: s = 0 gives d − ⌊d/256⌋ = d, and s = 255 gives
          // 255 + d − d = 255.
          return _mm_sub_epi16(_mm_add_epi16(sw, dw), MultiplyFastWords(dw, sw));
        });
      },
      [](uint8_t* dp, const uint8_t* sp) { *dp = ScreenExact(*sp, *dp); });
}

void ScreenOpacity(uint8_t* d, const uint8_t* s, int op, ptrdiff_t n) {
  const __m128i w = Words(op);
  Bytewise(
      d, s, n,
      [w](__m128i dv, __m128i sv) {
        // Unlike the plain screen, this one needs the same result inside and outside the groups,
        // so MultiplyFastWords is not used.
        return Widened(dv, sv, [w](__m128i dw, __m128i sw) { return RiseBy(dw, ScreenWords(dw, sw), w); });
      },
      [op](int sb, int db) { return Lerp(db, ScreenExact(sb, db), op); });
}

void Lighten(uint8_t* d, const uint8_t* s, ptrdiff_t n) {
  Bytewise<LightenBytes>(d, s, n, [](int sb, int db) { return Byte(std::max(sb, db)); });
}

void Darken(uint8_t* d, const uint8_t* s, ptrdiff_t n) {
  Bytewise<DarkenBytes>(d, s, n, [](int sb, int db) { return Byte(std::min(sb, db)); });
}

void LinearBurnSpan(uint8_t* d, const uint8_t* s, ptrdiff_t n) { Bytewise<LinearBurnBytes>(d, s, n, LinearBurn); }

void LinearLightSpan(uint8_t* d, const uint8_t* s, ptrdiff_t n) { Bytewise<LinearLightBytes>(d, s, n, LinearLight); }

template <PrimitiveSet S, bool Avx2>
PixelPrimitiveTable MakeTable() {
  // The box average (which nothing draws with) is served by the plain
  // scalar routine.
  const PixelPrimitiveTable& reference = ReferencePixelPrimitives(S);
  // Entries are matched to fields by position, so their order must follow PixelPrimitiveTable.
  // Only the two source-alpha blends depend on Avx2.
  PixelPrimitiveTable table = {
      ZeroFill,
      ByteFill,
      WordFill,
      Copy,
      OpacityBlend<S>,
      AlphaBlend<S, Avx2>,
      AlphaOpacityBlend<S, Avx2>,
      RuleMaskBlend<S>,
      Crossfade<S>,
      Add,
      AddOpacity,
      AddAlpha<S>,
      AddAlphaOpacity<S>,
      Subtract,
      Multiply,
      Screen,
      ScreenOpacity,
      Lighten,
      Darken,
      LinearBurnSpan,
      LinearLightSpan,
      reference.box_average,
      OverAlphaSse2,
      OverAlphaOpacitySse2,
      OverScaledAlphaSse2,
      OverScaledAlphaOpacitySse2,
  };
  return table;
}

}  // namespace

const PixelPrimitiveTable& Sse2PixelPrimitives(PrimitiveSet set, bool with_avx2) {
  // The tables are built on the first call, which C++ makes thread-safe for a local static.
  // Building the AVX2 ones only takes function addresses and runs no AVX2 instruction.
  static const PixelPrimitiveTable tables[2][2] = {{MakeTable<kMmx, false>(), MakeTable<kMmx, true>()},
                                                   {MakeTable<kSse, false>(), MakeTable<kSse, true>()}};
  // Both indices are booleans: row 1 is the SSE set, column 1 the AVX2 variant.
  return tables[set == kSse][with_avx2];
}

}  // namespace qv
