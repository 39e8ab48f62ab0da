// AVX2 counterparts of the helpers of simd_bytes.h: 32 bytes (8 pixels) per
// step. Every function is compiled for AVX2 and always inlined, so it may
// only be reached from code that runs after avx2::Available() said yes.
// The 256-bit unpacks work within each 128-bit lane: the "low" words of a
// step are pixels 0, 1, 4 and 5, the "high" words pixels 2, 3, 6 and 7.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "pixels/pixel_layout.h"

#define QV_AVX2 __attribute__((target("avx2")))
#define QV_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
// A kernel compiled for AVX2 with every call inside it inlined, so that no
// part of its work runs as SSE code between AVX2 steps.
#define QV_AVX2_FLAT __attribute__((target("avx2"), flatten))

namespace qv::avx2 {

QV_AVX2_INLINE __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
QV_AVX2_INLINE void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

QV_AVX2_INLINE __m256i Words(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
QV_AVX2_INLINE __m256i LowWords(__m256i v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
QV_AVX2_INLINE __m256i HighWords(__m256i v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
QV_AVX2_INLINE __m256i Div256(__m256i v) { return _mm256_srli_epi16(v, 8); }
QV_AVX2_INLINE __m256i Mul(__m256i a, __m256i b) { return _mm256_mullo_epi16(a, b); }
// ⌊v/255⌋ for v up to 65535.
QV_AVX2_INLINE __m256i Div255(__m256i v) { return _mm256_srli_epi16(_mm256_mulhi_epu16(v, Words(0x8081)), 7); }
// The alpha word of each pixel in all four of its words.
QV_AVX2_INLINE __m256i AlphaWords(__m256i w) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(w, 0xFF), 0xFF); }

// d + ⌊(s − d)·w/256⌋ on words, as d·(256 − w) + s·w (at most 65280).
QV_AVX2_INLINE __m256i LerpWords(__m256i d, __m256i s, __m256i w) {
  return Div256(_mm256_add_epi16(Mul(d, _mm256_sub_epi16(Words(kFullWeight), w)), Mul(s, w)));
}

// B, G and R of each pixel from the blend, the destination's alpha kept.
QV_AVX2_INLINE __m256i KeepAlpha(__m256i d, __m256i blended) {
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  return _mm256_or_si256(_mm256_and_si256(d, alpha), _mm256_andnot_si256(alpha, blended));
}

QV_AVX2_INLINE __m256i Join(__m128i low, __m128i high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

}  // namespace qv::avx2
