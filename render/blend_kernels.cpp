#include "render/blend_kernels.h"

#include <immintrin.h>

#include <cstring>
#include <utility>

#include "render/pixel_primitives_avx2.h"
#include "render/simd_bytes.h"

namespace qv {
namespace {

using namespace simd;

// ---- The mode's full-opacity results ---------------------------------------

// Each mode gives its result L(s, d) for 16 bytes at a time: the modes with
// plain integer formulas compute it (same results as their tables), the
// others look every byte up in their table.

// By table: interleaving the destination and source bytes gives the 16-bit
// table indexes.
__m128i TableBytes(const uint8_t* table, __m128i d, __m128i s) {
  alignas(16) uint16_t index[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_unpacklo_epi8(d, s));
  _mm_store_si128(reinterpret_cast<__m128i*>(index + 8), _mm_unpackhi_epi8(d, s));
  const auto pair = [&](int k) { return table[index[2 * k]] | table[index[2 * k + 1]] << 8; };
  __m128i r = _mm_cvtsi32_si128(pair(0));
  r = _mm_insert_epi16(r, pair(1), 1);
  r = _mm_insert_epi16(r, pair(2), 2);
  r = _mm_insert_epi16(r, pair(3), 3);
  r = _mm_insert_epi16(r, pair(4), 4);
  r = _mm_insert_epi16(r, pair(5), 5);
  r = _mm_insert_epi16(r, pair(6), 6);
  return _mm_insert_epi16(r, pair(7), 7);
}

// The modes whose results come from their table; every other mode has a
// vector formula.
constexpr bool UsesTable(int mode) {
  switch (static_cast<BlendMode>(mode)) {
    case BlendMode::kDivide:
    case BlendMode::kDodge:
    case BlendMode::kBurn:
    case BlendMode::kSoftLight:
    case BlendMode::kVividLight:
      return true;
    default:
      return false;
  }
}

__m128i VectorFormula(int mode, __m128i d, __m128i s) {
  switch (static_cast<BlendMode>(mode)) {
    case BlendMode::kNormal:
      return NormalBytes(d, s);
    case BlendMode::kAdd:
      return AddBytes(d, s);
    case BlendMode::kSubtract:
      return SubtractBytes(d, s);
    case BlendMode::kMultiply:
      return MultiplyBytes(d, s);
    case BlendMode::kScreen:
      return ScreenBytes(d, s);
    case BlendMode::kLighten:
      return LightenBytes(d, s);
    case BlendMode::kDarken:
      return DarkenBytes(d, s);
    case BlendMode::kDifference:
      return DifferenceBytes(d, s);
    case BlendMode::kExclusion:
      return ExclusionBytes(d, s);
    case BlendMode::kOverlay:
      return OverlayBytes(d, s);
    case BlendMode::kLinearBurn:
      return LinearBurnBytes(d, s);
    case BlendMode::kHardLight:
      return HardLightBytes(d, s);
    case BlendMode::kLinearLight:
      return LinearLightBytes(d, s);
    case BlendMode::kPinLight:
      return PinLightBytes(d, s);
    default:
      return d;  // the table modes never come here
  }
}

// The modes whose formula works on words: their kernels below full
// opacity blend the words without packing them to bytes first.
constexpr bool HasWordFormula(int mode) {
  switch (static_cast<BlendMode>(mode)) {
    case BlendMode::kMultiply:
    case BlendMode::kScreen:
    case BlendMode::kExclusion:
    case BlendMode::kOverlay:
    case BlendMode::kHardLight:
    case BlendMode::kLinearLight:
    case BlendMode::kPinLight:
      return true;
    default:
      return false;
  }
}

__m128i WordFormula(int mode, __m128i dw, __m128i sw) {
  switch (static_cast<BlendMode>(mode)) {
    case BlendMode::kMultiply:
      return MultiplyWords(dw, sw);
    case BlendMode::kScreen:
      return ScreenWords(dw, sw);
    case BlendMode::kExclusion:
      return ExclusionWords(dw, sw);
    case BlendMode::kOverlay:
      return OverlayWords(dw, sw);
    case BlendMode::kHardLight:
      return HardLightWords(dw, sw);
    case BlendMode::kLinearLight:
      return LinearLightWords(dw, sw);
    case BlendMode::kPinLight:
      return PinLightWords(dw, sw);
    default:
      return dw;  // the other modes never come here
  }
}

// The words of both halves of a block.
struct BlockWords {
  __m128i low, high;
};

template <int Mode>
struct Targets {
  explicit Targets(const BlendTables& tables) {
    if constexpr (UsesTable(Mode)) table = tables.lookup[Mode - kFirstTableMode].data();
  }
  // The results as bytes.
  __m128i operator()(__m128i d, __m128i s) const {
    if constexpr (UsesTable(Mode))
      return TableBytes(table, d, s);
    else
      return VectorFormula(Mode, d, s);
  }
  // The results as two sets of words that First and Second take from bytes.
  template <class Words, __m128i (*First)(__m128i), __m128i (*Second)(__m128i)>
  Words SplitWords(__m128i d, __m128i s) const {
    if constexpr (HasWordFormula(Mode)) {
      return {WordFormula(Mode, First(d), First(s)), WordFormula(Mode, Second(d), Second(s))};
    } else {
      const __m128i t = (*this)(d, s);
      return {First(t), Second(t)};
    }
  }
  // The results as words: the low and high halves...
  BlockWords InWords(__m128i d, __m128i s) const { return SplitWords<BlockWords, LowWords, HighWords>(d, s); }
  // ...or the even (B, R) and odd (G, A) bytes.
  EvenOddWords InEvenOddWords(__m128i d, __m128i s) const {
    return SplitWords<EvenOddWords, EvenWords, OddWords>(d, s);
  }
  const uint8_t* table = nullptr;
};

// ---- Rows in 16-byte blocks -----------------------------------------------------

// Runs block(d, s, m) on every 16 bytes of the row (m may be null); the last
// 4, 8 or 12 bytes go through a zero-padded block.
template <class Block>
void ForBlocks(uint8_t* d, const uint8_t* s, const uint8_t* m, ptrdiff_t n, Block block) {
  ptrdiff_t i = 0;
  for (; i + 16 <= n; i += 16) block(d + i, s + i, m != nullptr ? m + i : nullptr);
  if (i >= n) return;
  alignas(16) uint8_t dt[16] = {}, st[16] = {}, mt[16] = {};
  const auto rest = static_cast<size_t>(n - i);
  std::memcpy(dt, d + i, rest);
  std::memcpy(st, s + i, rest);
  if (m != nullptr) std::memcpy(mt, m + i, rest);
  block(dt, st, m != nullptr ? mt : nullptr);
  std::memcpy(d + i, dt, rest);
}

// The rule weights of the four pixels of a block, each in its pixel's four
// words (low: pixels 0 and 1, high: 2 and 3); 0 for the weights that leave a
// pixel, since a weight of 0 leaves it exactly as the skip would.
struct BlockWeights {
  __m128i low, high;
};
BlockWeights RuleWeightWords(const RuleWeightTable& weights, const uint8_t* m) {
  const auto weight = [&](int p) {
    const int w = weights[m[p * 4]];
    return w > 1 ? w : 0;
  };
  __m128i four = _mm_cvtsi32_si128(weight(0));
  four = _mm_insert_epi16(four, weight(1), 1);
  four = _mm_insert_epi16(four, weight(2), 2);
  four = _mm_insert_epi16(four, weight(3), 3);
  const __m128i pairs = _mm_unpacklo_epi16(four, four);
  return {_mm_unpacklo_epi32(pairs, pairs), _mm_unpackhi_epi32(pairs, pairs)};
}

// The rule weights of the four pixels of a block in their pixels' 32-bit
// lanes; 0 for the weights that leave a pixel.
__m128i RuleWeightLanes(const RuleWeightTable& weights, const uint8_t* m) {
  const __m128i w = _mm_setr_epi32(weights[m[0]], weights[m[4]], weights[m[8]], weights[m[12]]);
  return _mm_and_si128(w, _mm_cmpgt_epi32(w, _mm_set1_epi32(1)));
}

// d toward the target words t by the weight words of each half; B, G and R
// only when KeepA.
template <bool KeepA>
__m128i BlendBlock(__m128i d, BlockWords t, __m128i low_weights, __m128i high_weights) {
  const __m128i blended =
      _mm_packus_epi16(LerpWords(LowWords(d), t.low, low_weights), LerpWords(HighWords(d), t.high, high_weights));
  return KeepA ? KeepAlpha(d, blended) : blended;
}

// ---- Generic kernels -------------------------------------------------------

template <int Mode>
void OpaqueFull(const BlendInputs& in, uint8_t* d, const uint8_t* s, int, ptrdiff_t n) {
  const Targets<Mode> targets(*in.tables);
  ForBlocks(d, s, nullptr, n, [&](uint8_t* db, const uint8_t* sb, const uint8_t*) {
    Store<16>(db, targets(Load<16>(db), Load<16>(sb)));
  });
}

template <int Mode>
void OpaquePartial(const BlendInputs& in, uint8_t* d, const uint8_t* s, int op, ptrdiff_t n) {
  const Targets<Mode> targets(*in.tables);
  const __m128i w = Words(op);
  ForBlocks(d, s, nullptr, n, [&](uint8_t* db, const uint8_t* sb, const uint8_t*) {
    const __m128i dv = Load<16>(db);
    Store<16>(db, BlendBlock<false>(dv, targets.InWords(dv, Load<16>(sb)), w, w));
  });
}

// Difference below full opacity steps by the truncated product, as its
// delta table holds it, where the other modes floor: up by ⌊rise·op/256⌋ or
// down by ⌊fall·op/256⌋.
void DifferencePartial(const BlendInputs&, uint8_t* d, const uint8_t* s, int op, ptrdiff_t n) {
  const __m128i w = Words(op);
  const auto step = [w](__m128i dw, __m128i rise, __m128i fall) {
    return _mm_sub_epi16(_mm_add_epi16(dw, Div256(Mul(rise, w))), Div256(Mul(fall, w)));
  };
  ForBlocks(d, s, nullptr, n, [&](uint8_t* db, const uint8_t* sb, const uint8_t*) {
    const __m128i dv = Load<16>(db);
    const __m128i target = DifferenceBytes(dv, Load<16>(sb));
    const __m128i rise = _mm_subs_epu8(target, dv), fall = _mm_subs_epu8(dv, target);
    Store<16>(db, _mm_packus_epi16(step(LowWords(dv), LowWords(rise), LowWords(fall)),
                                   step(HighWords(dv), HighWords(rise), HighWords(fall))));
  });
}

// The source alpha weights of a block's halves: ⌊(a + 1)·op/256⌋, which at
// op = 256 is a + 1.
template <int Mode>
void AlphaWeighted(const BlendInputs& in, uint8_t* d, const uint8_t* s, int op, ptrdiff_t n) {
  const Targets<Mode> targets(*in.tables);
  const __m128i opw = Words(op);
  const auto weight = [&](__m128i sw) {
    const __m128i w = _mm_add_epi16(AlphaWords(sw), Words(1));
    return op >= 256 ? w : Div256(Mul(w, opw));
  };
  ForBlocks(d, s, nullptr, n, [&](uint8_t* db, const uint8_t* sb, const uint8_t*) {
    const __m128i dv = Load<16>(db), sv = Load<16>(sb);
    Store<16>(db, BlendBlock<true>(dv, targets.InWords(dv, sv), weight(LowWords(sv)), weight(HighWords(sv))));
  });
}

template <int Mode>
void AlphaFull(const BlendInputs& in, uint8_t* d, const uint8_t* s, int, ptrdiff_t n) {
  AlphaWeighted<Mode>(in, d, s, 256, n);
}

template <int Mode>
void AlphaPartial(const BlendInputs& in, uint8_t* d, const uint8_t* s, int op, ptrdiff_t n) {
  // ⌊(a·op + op)/256⌋ = ⌊(a + 1)·op/256⌋.
  AlphaWeighted<Mode>(in, d, s, op, n);
}

template <int Mode>
void Masked(const BlendInputs& in, uint8_t* d, const uint8_t* s, const uint8_t* m, int, int, ptrdiff_t n) {
  const Targets<Mode> targets(*in.tables);
  ForBlocks(d, s, m, n, [&](uint8_t* db, const uint8_t* sb, const uint8_t* mb) {
    const BlockWeights w = RuleWeightWords(*in.rule_weights, mb);
    const __m128i dv = Load<16>(db);
    Store<16>(db, BlendBlock<true>(dv, targets.InWords(dv, Load<16>(sb)), w.low, w.high));
  });
}

// The rule weight times the source alpha plus AlphaBonus, out of 65536 (the
// normal mode weighs the alpha without the bonus): B, G and R become
// d + ⌊(L − d)·W/65536⌋. The bytes are split into even (B, R) and odd (G, A)
// words so that each pixel's weight sits in one 32-bit lane.
template <int Mode, int AlphaBonus>
void MaskedAlpha(const BlendInputs& in, uint8_t* d, const uint8_t* s, const uint8_t* m, int, int, ptrdiff_t n) {
  const Targets<Mode> targets(*in.tables);
  const RuleWeightTable& rule_weights = *in.rule_weights;
  const __m128i bonus = _mm_set1_epi32(AlphaBonus);
  ForBlocks(d, s, m, n, [&](uint8_t* db, const uint8_t* sb, const uint8_t* mb) {
    const __m128i dv = Load<16>(db), sv = Load<16>(sb);
    // w·(a + AlphaBonus) ≤ 65536 per pixel; both factors fit the low word.
    const __m128i weights =
        _mm_madd_epi16(RuleWeightLanes(rule_weights, mb), _mm_add_epi32(_mm_srli_epi32(sv, 24), bonus));
    const PixelSteps even = StepsOfWeights(weights);
    const PixelSteps odd = even.WithoutAlpha();
    const EvenOddWords t = targets.InEvenOddWords(dv, sv);
    Store<16>(db, JoinEvenOdd(StepToward(EvenWords(dv), t.even, even), StepToward(OddWords(dv), t.odd, odd)));
  });
}

// ---- The same 8 pixels per step with AVX2 ----------------------------------
// Compiled for AVX2 and installed only where the processor runs it. The same
// arithmetic as MaskedAlpha on 32-byte steps; the modes' results come from
// their 16-byte formulas, one half of the step at a time. What is left after
// the last whole step goes through the 16-byte kernel.

#define QV_AVX2 __attribute__((target("avx2")))
#define QV_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// d + ⌊(t − d)·W/65536⌋ on words, as StepToward.
QV_AVX2_INLINE __m256i StepToward8(__m256i d, __m256i t, __m256i low_word, __m256i big) {
  const __m256i rise = _mm256_sub_epi16(t, d);
  return _mm256_add_epi16(_mm256_add_epi16(d, _mm256_mulhi_epi16(rise, low_word)), _mm256_and_si256(rise, big));
}

QV_AVX2_INLINE __m256i Join(__m128i low, __m128i high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// The rule weights of 8 pixels in their lanes, 0 where the pixel is left.
// Eight plain loads: a gather instruction is slower on the processors that
// run this.
QV_AVX2_INLINE __m256i RuleWeightLanes8(const int32_t* weights, const uint8_t* m) {
  const __m256i w = _mm256_setr_epi32(weights[m[0]], weights[m[4]], weights[m[8]], weights[m[12]], weights[m[16]],
                                      weights[m[20]], weights[m[24]], weights[m[28]]);
  return _mm256_and_si256(w, _mm256_cmpgt_epi32(w, _mm256_set1_epi32(1)));
}

template <int Mode, int AlphaBonus>
QV_AVX2 void MaskedAlphaAvx2(const BlendInputs& in, uint8_t* d, const uint8_t* s, const uint8_t* m, int progress,
                             int softness, ptrdiff_t n) {
  const Targets<Mode> targets(*in.tables);
  const int32_t* rule_weights = in.rule_weights->data();
  const __m256i bonus = _mm256_set1_epi32(AlphaBonus), below_half = _mm256_set1_epi32(32767);
  const __m256i even_bytes = _mm256_set1_epi16(0x00FF), first_word = _mm256_set1_epi32(0xFFFF);
  // The low word of each lane into both of its words.
  const __m256i low_word_twice = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13,  //
                                                  0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13);
  const ptrdiff_t bulk = n > 0 ? n / 32 * 32 : 0;
  for (ptrdiff_t i = 0; i < bulk; i += 32) {
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i weights = _mm256_madd_epi16(RuleWeightLanes8(rule_weights, m + i),
                                              _mm256_add_epi32(_mm256_srli_epi32(sv, 24), bonus));
    const __m256i low_word = _mm256_shuffle_epi8(weights, low_word_twice);
    const __m256i big = _mm256_cmpgt_epi32(weights, below_half);

    const EvenOddWords low = targets.InEvenOddWords(_mm256_castsi256_si128(dv), _mm256_castsi256_si128(sv));
    const EvenOddWords high = targets.InEvenOddWords(_mm256_extracti128_si256(dv, 1), _mm256_extracti128_si256(sv, 1));
    const __m256i even = StepToward8(_mm256_and_si256(dv, even_bytes), Join(low.even, high.even), low_word, big);
    const __m256i odd = StepToward8(_mm256_srli_epi16(dv, 8), Join(low.odd, high.odd),
                                    _mm256_and_si256(low_word, first_word), _mm256_and_si256(big, first_word));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_or_si256(even, _mm256_slli_epi16(odd, 8)));
  }
  if (bulk < n) MaskedAlpha<Mode, AlphaBonus>(in, d + bulk, s + bulk, m + bulk, progress, softness, n - bulk);
}

// ---- Kernels that forward to a pixel primitive ---------------------------------

template <SpanRoutine PixelPrimitiveTable::*Slot>
void Forward(const BlendInputs& in, uint8_t* d, const uint8_t* s, int, ptrdiff_t n) {
  (in.primitives->*Slot)(d, s, n);
}

template <AmountSpanRoutine PixelPrimitiveTable::*Slot>
void ForwardWithOpacity(const BlendInputs& in, uint8_t* d, const uint8_t* s, int op, ptrdiff_t n) {
  (in.primitives->*Slot)(d, s, op, n);
}

void ForwardRuleMask(const BlendInputs& in, uint8_t* d, const uint8_t* s, const uint8_t* m, int progress, int softness,
                     ptrdiff_t n) {
  in.primitives->rule_mask_blend(d, s, m, *in.rule_weights, progress, softness, n);
}

// ---- The tables ----------------------------------------------------------------

using P = PixelPrimitiveTable;

template <bool Avx2, size_t... Modes>
constexpr BlendKernelTables MakeKernelTables(std::index_sequence<Modes...>) {
  BlendKernelTables t{};
  // Every mode starts generic...
  ((t.opaque[2 * Modes] = OpaquePartial<Modes>, t.opaque[2 * Modes + 1] = OpaqueFull<Modes>,
    t.source_alpha[2 * Modes] = AlphaPartial<Modes>, t.source_alpha[2 * Modes + 1] = AlphaFull<Modes>,
    t.mask[2 * Modes] = t.mask[2 * Modes + 1] = Masked<Modes>,
    t.mask_and_source_alpha[2 * Modes] = Avx2 ? MaskedAlphaAvx2<Modes, 1> : MaskedAlpha<Modes, 1>),
   ...);
  // ...then the common cases go to the primitives.
  t.opaque[1] = Forward<&P::copy>;
  t.opaque[0] = ForwardWithOpacity<&P::opacity_blend>;
  t.source_alpha[1] = Forward<&P::alpha_blend>;
  t.source_alpha[0] = ForwardWithOpacity<&P::alpha_opacity_blend>;
  t.mask[1] = ForwardRuleMask;
  t.mask_and_source_alpha[0] = Avx2 ? MaskedAlphaAvx2<0, 0> : MaskedAlpha<0, 0>;

  t.opaque[3] = Forward<&P::add>;
  t.opaque[2] = ForwardWithOpacity<&P::add_opacity>;
  t.source_alpha[3] = Forward<&P::add_alpha>;
  t.source_alpha[2] = ForwardWithOpacity<&P::add_alpha_opacity>;

  t.opaque[2 * 2 + 1] = Forward<&P::subtract>;
  t.opaque[2 * 3 + 1] = Forward<&P::multiply>;
  t.opaque[2 * 5 + 1] = Forward<&P::screen>;
  t.opaque[2 * 5] = ForwardWithOpacity<&P::screen_opacity>;
  t.opaque[2 * 6 + 1] = Forward<&P::lighten>;
  t.opaque[2 * 7 + 1] = Forward<&P::darken>;
  t.opaque[2 * 8] = DifferencePartial;
  t.opaque[2 * 13 + 1] = Forward<&P::linear_burn>;
  t.opaque[2 * 17 + 1] = Forward<&P::linear_light>;
  return t;
}

constexpr BlendKernelTables kKernels = MakeKernelTables<false>(std::make_index_sequence<kBlendModeCount>{});
constexpr BlendKernelTables kKernelsAvx2 = MakeKernelTables<true>(std::make_index_sequence<kBlendModeCount>{});

// The table index of a mode byte and opacity, or -1 for an unknown mode.
constexpr int KernelIndex(uint8_t mode, int opacity) {
  if (mode >= kBlendModeCount) return -1;
  return mode * 2 + (opacity >= 256 ? 1 : 0);
}

template <class Kernel>
Kernel Find(const BlendKernelTable<Kernel>& table, uint8_t mode, int opacity) {
  const int index = KernelIndex(mode, opacity);
  return index < 0 ? nullptr : table[index];
}

}  // namespace

const BlendKernelTables& BlendKernels(bool with_avx2) { return with_avx2 ? kKernelsAvx2 : kKernels; }

const BlendKernelTables& BlendKernels() {
  static const bool with_avx2 = avx2::Available();
  return BlendKernels(with_avx2);
}

SpanKernel OpaqueKernel(uint8_t mode, int opacity) { return Find(BlendKernels().opaque, mode, opacity); }
SpanKernel SourceAlphaKernel(uint8_t mode, int opacity) { return Find(BlendKernels().source_alpha, mode, opacity); }
MaskedSpanKernel MaskKernel(uint8_t mode, int opacity) { return Find(BlendKernels().mask, mode, opacity); }
MaskedSpanKernel MaskAndSourceAlphaKernel(uint8_t mode) {
  return Find(BlendKernels().mask_and_source_alpha, mode, 0);
}

}  // namespace qv
