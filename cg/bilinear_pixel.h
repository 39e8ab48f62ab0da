// One pixel of the smooth rotation: four neighbours mixed by 8-bit
// fractions, each channel top + ((bottom - top) · fy >> 8) with
// top = p00 + ((p10 - p00) · fx >> 8) and bottom likewise from p01 and p11
// (signed products, arithmetic shifts). The scalar form is the reference;
// the SSE2 form mixes the four channels at once and gives the same bytes.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace qv {

// Pixels as 32-bit values (B, G, R, A from the low byte up); fx, fy 0..255.
inline uint32_t BilinearPixelScalar(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, int fx, int fy) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int c00 = static_cast<int>(p00 >> shift & 0xFF), c10 = static_cast<int>(p10 >> shift & 0xFF);
    const int c01 = static_cast<int>(p01 >> shift & 0xFF), c11 = static_cast<int>(p11 >> shift & 0xFF);
    const int top = c00 + (((c10 - c00) * fx) >> 8);
    const int bottom = c01 + (((c11 - c01) * fx) >> 8);
    out |= static_cast<uint32_t>(static_cast<uint8_t>(top + (((bottom - top) * fy) >> 8))) << shift;
  }
  return out;
}

namespace bilinear_detail {
// Each 16-bit lane of d times f, as 32-bit products shifted right by 8
// (arithmetic), packed back into 16-bit lanes.
inline __m128i MulShift8(__m128i d, __m128i f) {
  const __m128i lo = _mm_mullo_epi16(d, f), hi = _mm_mulhi_epi16(d, f);
  return _mm_packs_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 8),
                         _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), 8));
}
}  // namespace bilinear_detail

inline uint32_t BilinearPixelSse2(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, int fx, int fy) {
  using bilinear_detail::MulShift8;
  const __m128i zero = _mm_setzero_si128();
  // Lanes 0-3 the top row's channels, 4-7 the bottom row's.
  const __m128i left = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p00)),
                                                            _mm_cvtsi32_si128(static_cast<int>(p01))),
                                         zero);
  const __m128i right = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p10)),
                                                             _mm_cvtsi32_si128(static_cast<int>(p11))),
                                          zero);
  const __m128i rows =
      _mm_add_epi16(left, MulShift8(_mm_sub_epi16(right, left), _mm_set1_epi16(static_cast<int16_t>(fx))));
  const __m128i bottom = _mm_srli_si128(rows, 8);
  const __m128i mixed =
      _mm_add_epi16(rows, MulShift8(_mm_sub_epi16(bottom, rows), _mm_set1_epi16(static_cast<int16_t>(fy))));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(mixed, zero)));
}

}  // namespace qv
