#include "render/over_alpha_sse2.h"

#include <emmintrin.h>

#include "render/pixel_formulas.h"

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

}  // namespace qv
