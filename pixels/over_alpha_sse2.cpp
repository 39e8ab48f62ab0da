#include "pixels/over_alpha_sse2.h"

#include <emmintrin.h>

#include "pixels/pixel_formulas.h"

namespace qv {
namespace {

constexpr ptrdiff_t kStep = 4 * kBytesPerPixel;

// Each 32-bit lane's low 16 bits into the four words of its pixel: lanes
// 0, 1 for the low half, 2, 3 for the high half.
inline __m128i SpreadLow(__m128i lanes) {
  const __m128i words = _mm_packs_epi32(lanes, lanes);  // every value is 0..256
  const __m128i pairs = _mm_unpacklo_epi16(words, words);
  return _mm_unpacklo_epi32(pairs, pairs);
}
inline __m128i SpreadHigh(__m128i lanes) {
  const __m128i words = _mm_packs_epi32(lanes, lanes);
  const __m128i pairs = _mm_unpacklo_epi16(words, words);
  return _mm_unpackhi_epi32(pairs, pairs);
}

// ⌊(d·(256 − c) + s·c)/256⌋ = d + ⌊(s − d)·c/256⌋ on words; both terms
// are non-negative and their sum stays below 65536.
inline __m128i LerpWords(__m128i d, __m128i s, __m128i c) {
  const __m128i full = _mm_set1_epi16(kFullWeight);
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(full, c)), _mm_mullo_epi16(s, c)), 8);
}

// Four pixels; `k` scales the destination alpha first (256: unscaled).
template <bool kScaled>
inline void OverFour(uint8_t* d, const uint8_t* s, __m128i k) {
  const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
  const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i a = _mm_srli_epi32(sv, 24);
  __m128i da = _mm_srli_epi32(dv, 24);
  if (kScaled) da = _mm_srli_epi32(_mm_mullo_epi16(da, k), 8);  // da·k < 65536
  // A' = da + a − ⌊da·a/255⌋, with ⌊x/255⌋ = (x + 1 + (x >> 8)) >> 8 for
  // x up to 255·255.
  const __m128i product = _mm_mullo_epi16(da, a);
  const __m128i by255 =
      _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(product, _mm_set1_epi32(1)), _mm_srli_epi32(product, 8)), 8);
  const __m128i out_alpha = _mm_sub_epi32(_mm_add_epi32(da, a), by255);
  // c = ⌊256·a/A'⌋, 0 where A' is 0 (then a is 0 too).
  const __m128i none = _mm_cmpeq_epi32(out_alpha, _mm_setzero_si128());
  const __m128 quotient = _mm_div_ps(_mm_cvtepi32_ps(_mm_slli_epi32(a, 8)), _mm_cvtepi32_ps(out_alpha));
  const __m128i c = _mm_andnot_si128(none, _mm_cvttps_epi32(quotient));

  const __m128i zero = _mm_setzero_si128();
  const __m128i low = LerpWords(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(sv, zero), SpreadLow(c));
  const __m128i high = LerpWords(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi8(sv, zero), SpreadHigh(c));
  const __m128i colours = _mm_and_si128(_mm_packus_epi16(low, high), _mm_set1_epi32(0x00FFFFFF));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(colours, _mm_slli_epi32(out_alpha, 24)));
}

// --- The opacity forms, one 32-bit lane a pixel and a channel at a time ---

// Channel c (0 B, 1 G, 2 R, 3 A) of four pixels.
inline __m128i Channel(__m128i pixels, int c) {
  return _mm_and_si128(_mm_srl_epi32(pixels, _mm_cvtsi32_si128(8 * c)), _mm_set1_epi32(0xFF));
}

// a·b for lanes whose values fit signed 16 bits (the product is exact).
inline __m128i Product(__m128i a, __m128i b) { return _mm_madd_epi16(a, b); }

// Lanes held to 0 .. 255 (through the saturating packs), in place.
inline __m128i ClampLanes(__m128i lanes) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(lanes, lanes), zero);
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
}

// Whole-number lanes divided, truncated toward zero.
inline __m128i Quotient(__m128i dividend, __m128i divisor) {
  return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(dividend), _mm_cvtepi32_ps(divisor)));
}

// The three colour results (clamped) and the alpha (its low byte) of four
// pixels into one register.
template <class Colour>
inline void StoreFour(uint8_t* d, __m128i dv, __m128i sv, __m128i out_alpha, Colour colour) {
  __m128i out = _mm_slli_epi32(out_alpha, 24);
  for (int c = 0; c < kColourBytes; ++c) {
    const __m128i result = ClampLanes(colour(Channel(dv, c), Channel(sv, c)));
    out = _mm_or_si128(out, _mm_sll_epi32(result, _mm_cvtsi32_si128(8 * c)));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), out);
}

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Slot 23: A' = da + ⌊(a − ⌊da·a/255⌋)·op/256⌋, c = ⌊256·a/A'⌋·op, and each
// colour d + ⌊(s − d)·c/65536⌋. c reaches 2^24, so the product is taken as
// (s − d)·⌊c/65536⌋ + ⌊(s − d)·(c mod 65536)/65536⌋, both parts exact.
inline void OverOpacityFour(uint8_t* d, const uint8_t* s, __m128i op) {
  const __m128i dv = Load(d), sv = Load(s);
  const __m128i a = Channel(sv, kAlphaByte), da = Channel(dv, kAlphaByte);
  const __m128i product = Product(da, a);
  const __m128i by255 =
      _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(product, _mm_set1_epi32(1)), _mm_srli_epi32(product, 8)), 8);
  const __m128i out_alpha = _mm_add_epi32(da, _mm_srai_epi32(Product(_mm_sub_epi32(a, by255), op), 8));
  const __m128i none = _mm_cmpeq_epi32(out_alpha, _mm_setzero_si128());
  const __m128i ratio = _mm_andnot_si128(none, Quotient(_mm_slli_epi32(a, 8), out_alpha));
  // ratio·op stays below 2^24: exact in single precision.
  const __m128i c = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(ratio), _mm_cvtepi32_ps(op)));
  const __m128i whole = _mm_srli_epi32(c, 16);
  const __m128i part_high = _mm_and_si128(_mm_srli_epi32(c, 8), _mm_set1_epi32(0xFF));
  const __m128i part_low = _mm_and_si128(c, _mm_set1_epi32(0xFF));
  StoreFour(d, dv, sv, out_alpha, [&](__m128i dc, __m128i sc) {
    const __m128i x = _mm_sub_epi32(sc, dc);
    const __m128i part = _mm_add_epi32(_mm_slli_epi32(Product(x, part_high), 8), Product(x, part_low));
    return _mm_add_epi32(_mm_add_epi32(dc, Product(x, whole)), _mm_srai_epi32(part, 16));
  });
}

// Slot 25: D = ⌊dA·k/256⌋, A' = D + ⌊(a − ⌊(a + 1)·D/256⌋)·op/256⌋, and each
// colour d + ⌊(s − d)·op/256⌋·a / (A' + 1), the division truncated.
inline void OverScaledOpacityFour(uint8_t* d, const uint8_t* s, __m128i k, __m128i op) {
  const __m128i dv = Load(d), sv = Load(s);
  const __m128i a = Channel(sv, kAlphaByte);
  const __m128i scaled = _mm_srai_epi32(Product(Channel(dv, kAlphaByte), k), 8);
  const __m128i kept = _mm_srai_epi32(Product(_mm_add_epi32(a, _mm_set1_epi32(1)), scaled), 8);
  const __m128i out_alpha = _mm_add_epi32(scaled, _mm_srai_epi32(Product(_mm_sub_epi32(a, kept), op), 8));
  const __m128i divisor = _mm_add_epi32(out_alpha, _mm_set1_epi32(1));
  StoreFour(d, dv, sv, _mm_and_si128(out_alpha, _mm_set1_epi32(0xFF)), [&](__m128i dc, __m128i sc) {
    const __m128i step = _mm_srai_epi32(Product(_mm_sub_epi32(sc, dc), op), 8);
    return _mm_add_epi32(dc, Quotient(Product(step, a), divisor));
  });
}

template <bool kScaled>
void OverRow(uint8_t* d, const uint8_t* s, int k, ptrdiff_t n) {
  const __m128i scale = _mm_set1_epi32(k);
  ptrdiff_t i = 0;
  for (; i + kStep <= n; i += kStep) OverFour<kScaled>(d + i, s + i, scale);
  for (; i + kBytesPerPixel <= n; i += kBytesPerPixel) {
    if (kScaled) pixel::ScaleAlpha(d + i, k);
    pixel::OverAlpha(d + i, s + i);
  }
}

}  // namespace

void OverAlphaSse2(uint8_t* destination, const uint8_t* source, ptrdiff_t n) {
  OverRow<false>(destination, source, kFullWeight, n);
}

void OverScaledAlphaSse2(uint8_t* destination, const uint8_t* source, int k, ptrdiff_t n) {
  OverRow<true>(destination, source, k, n);
}

void OverAlphaOpacitySse2(uint8_t* destination, const uint8_t* source, int op, ptrdiff_t n) {
  const __m128i opacity = _mm_set1_epi32(op);
  ptrdiff_t i = 0;
  for (; i + kStep <= n; i += kStep) OverOpacityFour(destination + i, source + i, opacity);
  for (; i + kBytesPerPixel <= n; i += kBytesPerPixel) pixel::OverAlphaOpacity(destination + i, source + i, op);
}

void OverScaledAlphaOpacitySse2(uint8_t* destination, const uint8_t* source, int k, int op, ptrdiff_t n) {
  const __m128i scale = _mm_set1_epi32(k), opacity = _mm_set1_epi32(op);
  ptrdiff_t i = 0;
  for (; i + kStep <= n; i += kStep) OverScaledOpacityFour(destination + i, source + i, scale, opacity);
  for (; i + kBytesPerPixel <= n; i += kBytesPerPixel) {
    pixel::OverScaledAlphaOpacity(destination + i, source + i, k, op);
  }
}

}  // namespace qv
