#include "pixels/blend_kernels.h"

#include <immintrin.h>

#include <cstring>
#include <iterator>
#include <utility>

#include "pixels/pixel_primitives_avx2.h"
#include "pixels/simd_bytes.h"
#include "pixels/simd_bytes_avx2.h"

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

// A mode's results for 16 bytes (d: destination, s: source), or for the
// words of 8 of them.
using ModeFormula = __m128i (*)(__m128i d, __m128i s);

// Whether a table cell holds a routine. The compiler cannot compare the
// address of an inline function with null in a constant expression, but it
// can tell a null template argument apart.
template <auto Routine>
inline constexpr bool kGiven = true;
template <>
inline constexpr bool kGiven<ModeFormula{}> = false;
template <>
inline constexpr bool kGiven<SpanKernel{}> = false;
template <>
inline constexpr bool kGiven<MaskedSpanKernel{}> = false;

// How each mode computes its results: the modes with plain integer formulas
// on bytes (null: the mode looks every byte up in its table), and on words
// where the formula works on words, so that its kernels below full opacity
// blend the words without packing them to bytes first.
struct ModeFormulas {
  ModeFormula bytes = nullptr;
  ModeFormula words = nullptr;
};
constexpr ModeFormulas kModeFormulas[] = {
    {NormalBytes},                         // normal
    {AddBytes},                            // add
    {SubtractBytes},                       // subtract
    {MultiplyBytes, MultiplyWords},        // multiply
    {},                                    // divide
    {ScreenBytes, ScreenWords},            // screen
    {LightenBytes},                        // lighten
    {DarkenBytes},                         // darken
    {DifferenceBytes},                     // difference
    {ExclusionBytes, ExclusionWords},      // exclusion
    {OverlayBytes, OverlayWords},          // overlay
    {},                                    // dodge
    {},                                    // burn
    {LinearBurnBytes},                     // linear burn
    {HardLightBytes, HardLightWords},      // hard light
    {},                                    // soft light
    {},                                    // vivid light
    {LinearLightBytes, LinearLightWords},  // linear light
    {PinLightBytes, PinLightWords},        // pin light
};
static_assert(std::size(kModeFormulas) == kBlendModeCount, "one entry per blend mode");

// The words of both halves of a block.
struct BlockWords {
  __m128i low, high;
};

template <int Mode>
struct Targets {
  static constexpr ModeFormula kBytes = kModeFormulas[Mode].bytes;
  static constexpr ModeFormula kWords = kModeFormulas[Mode].words;

  explicit Targets(const BlendTables& tables) {
    if constexpr (!kGiven<kBytes>) table = tables.lookup[Mode - kFirstTableMode].data();
  }
  // The results as bytes.
  __m128i operator()(__m128i d, __m128i s) const {
    if constexpr (!kGiven<kBytes>)
      return TableBytes(table, d, s);
    else
      return kBytes(d, s);
  }
  // The results as two sets of words that First and Second take from bytes.
  template <class Words, __m128i (*First)(__m128i), __m128i (*Second)(__m128i)>
  Words SplitWords(__m128i d, __m128i s) const {
    if constexpr (kGiven<kWords>) {
      return {kWords(First(d), First(s)), kWords(Second(d), Second(s))};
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
    const int w = weights[m[p * kBytesPerPixel]];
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
  const auto weight = [&](int p) { return weights[m[p * kBytesPerPixel]]; };
  const __m128i w = _mm_setr_epi32(weight(0), weight(1), weight(2), weight(3));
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
    return op >= kFullWeight ? w : Div256(Mul(w, opw));
  };
  ForBlocks(d, s, nullptr, n, [&](uint8_t* db, const uint8_t* sb, const uint8_t*) {
    const __m128i dv = Load<16>(db), sv = Load<16>(sb);
    Store<16>(db, BlendBlock<true>(dv, targets.InWords(dv, sv), weight(LowWords(sv)), weight(HighWords(sv))));
  });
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
// Compiled for AVX2 and installed only where the processor runs it: the same
// arithmetic as the 16-byte kernels on 32-byte steps, the rest of a row
// through the 16-byte kernel. Every AVX2 kernel is flattened, so that the
// 16-byte helpers it reaches (the modes' formulas and tables, the tail) are
// compiled into it as AVX2 code: a call into SSE code from between AVX2
// steps would pay the switch between the two on every call.

// The modes whose results have a 32-byte formula: on bytes, or on the words
// of the lanes' low and high halves. The others take their 16-byte results
// one half of the step at a time.
using ModeFormula8 = __m256i (*)(__m256i d, __m256i s);
QV_AVX2_INLINE __m256i NormalBytes8(__m256i, __m256i s) { return s; }
QV_AVX2_INLINE __m256i AddBytes8(__m256i d, __m256i s) { return _mm256_adds_epu8(s, d); }
QV_AVX2_INLINE __m256i SubtractBytes8(__m256i d, __m256i s) { return _mm256_subs_epu8(s, d); }
QV_AVX2_INLINE __m256i LightenBytes8(__m256i d, __m256i s) { return _mm256_max_epu8(s, d); }
QV_AVX2_INLINE __m256i DarkenBytes8(__m256i d, __m256i s) { return _mm256_min_epu8(s, d); }
QV_AVX2_INLINE __m256i DifferenceBytes8(__m256i d, __m256i s) {
  return _mm256_or_si256(_mm256_subs_epu8(s, d), _mm256_subs_epu8(d, s));
}
QV_AVX2_INLINE __m256i MultiplyWords8(__m256i dw, __m256i sw) { return avx2::Div255(avx2::Mul(sw, dw)); }
QV_AVX2_INLINE __m256i ScreenWords8(__m256i dw, __m256i sw) {
  return _mm256_sub_epi16(_mm256_add_epi16(sw, dw), MultiplyWords8(dw, sw));
}
QV_AVX2_INLINE __m256i ExclusionWords8(__m256i dw, __m256i sw) {
  const __m256i product = MultiplyWords8(dw, sw);
  return _mm256_sub_epi16(_mm256_add_epi16(sw, dw), _mm256_add_epi16(product, product));
}

template <auto Formula>
inline constexpr bool kGiven8 = true;
template <>
inline constexpr bool kGiven8<ModeFormula8{}> = false;

struct ModeFormulas8 {
  ModeFormula8 bytes = nullptr;
  ModeFormula8 words = nullptr;
};
constexpr ModeFormulas8 ModeFormulasOf8(int mode) {
  switch (static_cast<BlendMode>(mode)) {
    case BlendMode::kNormal: return {NormalBytes8};
    case BlendMode::kAdd: return {AddBytes8};
    case BlendMode::kSubtract: return {SubtractBytes8};
    case BlendMode::kMultiply: return {nullptr, MultiplyWords8};
    case BlendMode::kScreen: return {nullptr, ScreenWords8};
    case BlendMode::kLighten: return {LightenBytes8};
    case BlendMode::kDarken: return {DarkenBytes8};
    case BlendMode::kDifference: return {DifferenceBytes8};
    case BlendMode::kExclusion: return {nullptr, ExclusionWords8};
    default: return {};
  }
}

// The words of both halves of each lane of a 32-byte step.
struct StepWords {
  __m256i low, high;
};

template <int Mode>
struct Targets8 {
  static constexpr ModeFormula8 kBytes = ModeFormulasOf8(Mode).bytes;
  static constexpr ModeFormula8 kWords = ModeFormulasOf8(Mode).words;

  explicit Targets8(const BlendTables& tables) : narrow(tables) {}
  // The results as bytes.
  QV_AVX2_INLINE __m256i Bytes(__m256i d, __m256i s) const {
    if constexpr (kGiven8<kBytes>) {
      return kBytes(d, s);
    } else {
      return avx2::Join(narrow(_mm256_castsi256_si128(d), _mm256_castsi256_si128(s)),
                        narrow(_mm256_extracti128_si256(d, 1), _mm256_extracti128_si256(s, 1)));
    }
  }
  // The results as words, from the step's bytes and their words.
  QV_AVX2_INLINE StepWords InWords(__m256i d, __m256i s, const StepWords& dw, const StepWords& sw) const {
    if constexpr (kGiven8<kWords>) {
      return {kWords(dw.low, sw.low), kWords(dw.high, sw.high)};
    } else {
      const __m256i t = Bytes(d, s);
      return {avx2::LowWords(t), avx2::HighWords(t)};
    }
  }
  // The results as the words of the even (B, R) bytes in `low` and of the
  // odd (G, A) bytes in `high`.
  QV_AVX2_INLINE StepWords InEvenOddWords(__m256i d, __m256i s) const {
    const __m256i even_bytes = _mm256_set1_epi16(0x00FF);
    if constexpr (kGiven8<kWords>) {
      return {kWords(_mm256_and_si256(d, even_bytes), _mm256_and_si256(s, even_bytes)),
              kWords(_mm256_srli_epi16(d, 8), _mm256_srli_epi16(s, 8))};
    } else {
      const __m256i t = Bytes(d, s);
      return {_mm256_and_si256(t, even_bytes), _mm256_srli_epi16(t, 8)};
    }
  }
  Targets<Mode> narrow;
};

QV_AVX2_INLINE StepWords WordsOf(__m256i v) { return {avx2::LowWords(v), avx2::HighWords(v)}; }

// d toward the target words by the weight words of each half; B, G and R
// only when KeepA.
template <bool KeepA>
QV_AVX2_INLINE __m256i BlendStep(__m256i d, const StepWords& dw, const StepWords& t, __m256i low_weights,
                                 __m256i high_weights) {
  const __m256i blended =
      _mm256_packus_epi16(avx2::LerpWords(dw.low, t.low, low_weights), avx2::LerpWords(dw.high, t.high, high_weights));
  return KeepA ? avx2::KeepAlpha(d, blended) : blended;
}

// The bytes of a row's whole 32-byte steps. (The steps are plain loops: a
// lambda would not be compiled for AVX2.)
constexpr ptrdiff_t WholeSteps(ptrdiff_t n) { return n > 0 ? n / 32 * 32 : 0; }

// The source alpha weights of AlphaWeighted: ⌊(a + 1)·op/256⌋.
QV_AVX2_INLINE __m256i SourceAlphaWeights(__m256i sw, int op) {
  const __m256i w = _mm256_add_epi16(avx2::AlphaWords(sw), avx2::Words(1));
  return op >= kFullWeight ? w : avx2::Div256(avx2::Mul(w, avx2::Words(op)));
}

template <int Mode>
QV_AVX2_FLAT void OpaqueFullAvx2(const BlendInputs& in, uint8_t* d, const uint8_t* s, int op, ptrdiff_t n) {
  const Targets8<Mode> targets(*in.tables);
  const ptrdiff_t done = WholeSteps(n);
  for (ptrdiff_t i = 0; i < done; i += 32) avx2::Store(d + i, targets.Bytes(avx2::Load(d + i), avx2::Load(s + i)));
  OpaqueFull<Mode>(in, d + done, s + done, op, n - done);
}

template <int Mode>
QV_AVX2_FLAT void OpaquePartialAvx2(const BlendInputs& in, uint8_t* d, const uint8_t* s, int op, ptrdiff_t n) {
  const Targets8<Mode> targets(*in.tables);
  const __m256i w = avx2::Words(op);
  const ptrdiff_t done = WholeSteps(n);
  for (ptrdiff_t i = 0; i < done; i += 32) {
    const __m256i dv = avx2::Load(d + i), sv = avx2::Load(s + i);
    const StepWords dw = WordsOf(dv);
    avx2::Store(d + i, BlendStep<false>(dv, dw, targets.InWords(dv, sv, dw, WordsOf(sv)), w, w));
  }
  OpaquePartial<Mode>(in, d + done, s + done, op, n - done);
}

template <int Mode>
QV_AVX2_FLAT void AlphaWeightedAvx2(const BlendInputs& in, uint8_t* d, const uint8_t* s, int op, ptrdiff_t n) {
  const Targets8<Mode> targets(*in.tables);
  const ptrdiff_t done = WholeSteps(n);
  for (ptrdiff_t i = 0; i < done; i += 32) {
    const __m256i dv = avx2::Load(d + i), sv = avx2::Load(s + i);
    const StepWords dw = WordsOf(dv), sw = WordsOf(sv);
    avx2::Store(d + i, BlendStep<true>(dv, dw, targets.InWords(dv, sv, dw, sw), SourceAlphaWeights(sw.low, op),
                                       SourceAlphaWeights(sw.high, op)));
  }
  AlphaWeighted<Mode>(in, d + done, s + done, op, n - done);
}

// The rule weights of 8 pixels in their lanes, 0 where the pixel is left.
// Eight plain loads: a gather instruction is slower on the processors that
// run this.
QV_AVX2_INLINE __m256i RuleWeightLanes8(const int32_t* weights, const uint8_t* m) {
  const auto weight = [&](int p) { return weights[m[p * kBytesPerPixel]]; };
  const __m256i w =
      _mm256_setr_epi32(weight(0), weight(1), weight(2), weight(3), weight(4), weight(5), weight(6), weight(7));
  return _mm256_and_si256(w, _mm256_cmpgt_epi32(w, _mm256_set1_epi32(1)));
}

template <int Mode>
QV_AVX2_FLAT void MaskedAvx2(const BlendInputs& in, uint8_t* d, const uint8_t* s, const uint8_t* m, int progress,
                             int softness, ptrdiff_t n) {
  const Targets8<Mode> targets(*in.tables);
  const int32_t* rule_weights = in.rule_weights->data();
  const ptrdiff_t done = WholeSteps(n);
  for (ptrdiff_t i = 0; i < done; i += 32) {
    // Each pixel's weight into its four words, in the order of the unpacks.
    const __m256i lanes = RuleWeightLanes8(rule_weights, m + i);
    const __m256i both_words = _mm256_or_si256(lanes, _mm256_slli_epi32(lanes, 16));
    const __m256i dv = avx2::Load(d + i), sv = avx2::Load(s + i);
    const StepWords dw = WordsOf(dv);
    avx2::Store(d + i, BlendStep<true>(dv, dw, targets.InWords(dv, sv, dw, WordsOf(sv)),
                                       _mm256_unpacklo_epi32(both_words, both_words),
                                       _mm256_unpackhi_epi32(both_words, both_words)));
  }
  Masked<Mode>(in, d + done, s + done, m + done, progress, softness, n - done);
}

// d + ⌊(t − d)·W/65536⌋ on words, as StepToward.
QV_AVX2_INLINE __m256i StepToward8(__m256i d, __m256i t, __m256i low_word, __m256i big) {
  const __m256i rise = _mm256_sub_epi16(t, d);
  return _mm256_add_epi16(_mm256_add_epi16(d, _mm256_mulhi_epi16(rise, low_word)), _mm256_and_si256(rise, big));
}

template <int Mode, int AlphaBonus>
QV_AVX2_FLAT void MaskedAlphaAvx2(const BlendInputs& in, uint8_t* d, const uint8_t* s, const uint8_t* m, int progress,
                                  int softness, ptrdiff_t n) {
  const Targets8<Mode> targets(*in.tables);
  const int32_t* rule_weights = in.rule_weights->data();
  const __m256i bonus = _mm256_set1_epi32(AlphaBonus), below_half = _mm256_set1_epi32(32767);
  const __m256i even_bytes = _mm256_set1_epi16(0x00FF), first_word = _mm256_set1_epi32(0xFFFF);
  // The low word of each lane into both of its words.
  const __m256i low_word_twice = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13,  //
                                                  0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13);
  const ptrdiff_t done = WholeSteps(n);
  for (ptrdiff_t i = 0; i < done; i += 32) {
    const __m256i dv = avx2::Load(d + i), sv = avx2::Load(s + i);
    const __m256i weights = _mm256_madd_epi16(RuleWeightLanes8(rule_weights, m + i),
                                              _mm256_add_epi32(_mm256_srli_epi32(sv, 24), bonus));
    const __m256i low_word = _mm256_shuffle_epi8(weights, low_word_twice);
    const __m256i big = _mm256_cmpgt_epi32(weights, below_half);

    const StepWords t = targets.InEvenOddWords(dv, sv);
    const __m256i even = StepToward8(_mm256_and_si256(dv, even_bytes), t.low, low_word, big);
    const __m256i odd = StepToward8(_mm256_srli_epi16(dv, 8), t.high, _mm256_and_si256(low_word, first_word),
                                    _mm256_and_si256(big, first_word));
    avx2::Store(d + i, _mm256_or_si256(even, _mm256_slli_epi16(odd, 8)));
  }
  MaskedAlpha<Mode, AlphaBonus>(in, d + done, s + done, m + done, progress, softness, n - done);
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

// The cells of a mode that do not follow the generic formulas: most forward
// to a pixel primitive, and difference below full opacity truncates as its
// delta table does. An empty cell is generic. Both mask entries of a mode
// are generic but for the normal mode at full opacity.
struct ModeMembers {
  SpanKernel opaque_full = nullptr;
  SpanKernel opaque_partial = nullptr;
  SpanKernel alpha_full = nullptr;
  SpanKernel alpha_partial = nullptr;
  MaskedSpanKernel mask_full = nullptr;
};
constexpr ModeMembers kModeMembers[] = {
    // normal
    {.opaque_full = Forward<&P::copy>,
     .opaque_partial = ForwardWithOpacity<&P::opacity_blend>,
     .alpha_full = Forward<&P::alpha_blend>,
     .alpha_partial = ForwardWithOpacity<&P::alpha_opacity_blend>,
     .mask_full = ForwardRuleMask},
    // add
    {.opaque_full = Forward<&P::add>,
     .opaque_partial = ForwardWithOpacity<&P::add_opacity>,
     .alpha_full = Forward<&P::add_alpha>,
     .alpha_partial = ForwardWithOpacity<&P::add_alpha_opacity>},
    {.opaque_full = Forward<&P::subtract>},  // subtract
    {.opaque_full = Forward<&P::multiply>},  // multiply
    {},                                      // divide
    // screen
    {.opaque_full = Forward<&P::screen>, .opaque_partial = ForwardWithOpacity<&P::screen_opacity>},
    {.opaque_full = Forward<&P::lighten>},       // lighten
    {.opaque_full = Forward<&P::darken>},        // darken
    {.opaque_partial = DifferencePartial},       // difference
    {},                                          // exclusion
    {},                                          // overlay
    {},                                          // dodge
    {},                                          // burn
    {.opaque_full = Forward<&P::linear_burn>},   // linear burn
    {},                                          // hard light
    {},                                          // soft light
    {},                                          // vivid light
    {.opaque_full = Forward<&P::linear_light>},  // linear light
    {},                                          // pin light
};
static_assert(std::size(kModeMembers) == kBlendModeCount, "one row per blend mode");

// The member of a cell, or the generic kernel when it has none.
template <auto Member, auto Generic>
constexpr auto MemberOr() {
  if constexpr (kGiven<Member>) {
    return Member;
  } else {
    return Generic;
  }
}

// The entries of one mode: its members, the generic kernels elsewhere.
template <bool Avx2, int Mode>
constexpr void FillMode(BlendKernelTables& t) {
  constexpr auto mode = static_cast<BlendMode>(Mode);
  constexpr int partial = KernelSlot(mode, false);
  constexpr int full = KernelSlot(mode, true);
  constexpr ModeMembers members = kModeMembers[Mode];
  constexpr SpanKernel opaque_partial = Avx2 ? &OpaquePartialAvx2<Mode> : &OpaquePartial<Mode>;
  constexpr SpanKernel opaque_full = Avx2 ? &OpaqueFullAvx2<Mode> : &OpaqueFull<Mode>;
  // Below and at full opacity alike: the weight is ⌊(a + 1)·op/256⌋.
  constexpr SpanKernel alpha = Avx2 ? &AlphaWeightedAvx2<Mode> : &AlphaWeighted<Mode>;
  constexpr MaskedSpanKernel masked = Avx2 ? &MaskedAvx2<Mode> : &Masked<Mode>;
  t.opaque[partial] = MemberOr<members.opaque_partial, opaque_partial>();
  t.opaque[full] = MemberOr<members.opaque_full, opaque_full>();
  t.source_alpha[partial] = MemberOr<members.alpha_partial, alpha>();
  t.source_alpha[full] = MemberOr<members.alpha_full, alpha>();
  t.mask[partial] = masked;
  t.mask[full] = MemberOr<members.mask_full, masked>();
  // The normal mode weighs the mask by the source alpha a, the others by
  // a + 1.
  constexpr int kAlphaBonus = mode == BlendMode::kNormal ? 0 : 1;
  t.mask_and_source_alpha[partial] = Avx2 ? &MaskedAlphaAvx2<Mode, kAlphaBonus> : &MaskedAlpha<Mode, kAlphaBonus>;
}

template <bool Avx2, int... Modes>
constexpr BlendKernelTables MakeKernelTables(std::integer_sequence<int, Modes...>) {
  BlendKernelTables t{};
  (FillMode<Avx2, Modes>(t), ...);
  return t;
}

constexpr BlendKernelTables kKernels = MakeKernelTables<false>(std::make_integer_sequence<int, kBlendModeCount>{});
constexpr BlendKernelTables kKernelsAvx2 = MakeKernelTables<true>(std::make_integer_sequence<int, kBlendModeCount>{});

// A mode byte the engine knows, and the kernel of its entry for the
// opacity; null for any other byte.
template <class Kernel>
Kernel Find(const BlendKernelTable<Kernel>& table, uint8_t mode, int opacity) {
  if (mode >= kBlendModeCount) return nullptr;
  return table[KernelSlot(static_cast<BlendMode>(mode), opacity >= kFullWeight)];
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
  // Only the entries below full opacity are filled.
  return Find(BlendKernels().mask_and_source_alpha, mode, 0);
}

}  // namespace qv
