#include "pixels/pixel_primitives_avx2.h"

#include "pixels/simd_bytes_avx2.h"

// Every function here is compiled for AVX2 and called only after Available()
// said yes; nothing else from this file may run on other processors.

namespace qv::avx2 {
namespace {

// A pixel's words blended with weight w (and 256 − k for the destination in
// the split form): the same arithmetic as the SSE2 groups.
QV_AVX2_INLINE __m256i BlendWords(__m256i d, __m256i s, __m256i w, __m256i k, bool split) {
  const __m256i full = Words(kFullWeight);
  if (split) return _mm256_add_epi16(Div256(Mul(s, w)), Div256(Mul(d, _mm256_sub_epi16(full, k))));
  return LerpWords(d, s, w);
}

// Runs the blend over the whole 32-byte steps of n bytes with k = ⌊a·op/256⌋
// and weight k + 1 per pixel (op = 256 gives k = a).
QV_AVX2_INLINE ptrdiff_t Groups(uint8_t* d, const uint8_t* s, ptrdiff_t n, bool split, int op) {
  const ptrdiff_t bulk = n > 0 ? n / 32 * 32 : 0;
  const __m256i zero = _mm256_setzero_si256(), one = Words(1), opacity = Words(op);
  for (ptrdiff_t i = 0; i < bulk; i += 32) {
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i dl = _mm256_unpacklo_epi8(dv, zero), dh = _mm256_unpackhi_epi8(dv, zero);
    const __m256i sl = _mm256_unpacklo_epi8(sv, zero), sh = _mm256_unpackhi_epi8(sv, zero);
    const __m256i kl = Div256(Mul(AlphaWords(sl), opacity)), kh = Div256(Mul(AlphaWords(sh), opacity));
    const __m256i low = BlendWords(dl, sl, _mm256_add_epi16(kl, one), kl, split);
    const __m256i high = BlendWords(dh, sh, _mm256_add_epi16(kh, one), kh, split);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_packus_epi16(low, high));
  }
  return bulk;
}

// ⌊s·(k + 1)/256⌋ + ⌊d·(256 − k)/256⌋ with k = ⌊a·op/256⌋ on words that
// hold 256·x, so that each ⌊x·w/256⌋ is one high-half multiply (exact:
// 256·x·w < 2^32).
QV_AVX2_INLINE __m256i SplitBlendHighWords(__m256i d256, __m256i s256, __m256i opacity) {
  // The alpha word of each pixel into its four words.
  const __m256i alpha_words = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,  //
                                               6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  const __m256i k = _mm256_mulhi_epu16(_mm256_shuffle_epi8(s256, alpha_words), opacity);
  return _mm256_add_epi16(_mm256_mulhi_epu16(s256, _mm256_add_epi16(k, Words(1))),
                          _mm256_mulhi_epu16(d256, _mm256_sub_epi16(Words(kFullWeight), k)));
}

// The split form of Groups (all four bytes), the same bytes in fewer steps.
QV_AVX2_INLINE ptrdiff_t SplitGroups(uint8_t* d, const uint8_t* s, ptrdiff_t n, int op) {
  const ptrdiff_t bulk = n > 0 ? n / 32 * 32 : 0;
  const __m256i zero = _mm256_setzero_si256(), opacity = Words(op);
  for (ptrdiff_t i = 0; i < bulk; i += 32) {
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i low = SplitBlendHighWords(_mm256_unpacklo_epi8(zero, dv), _mm256_unpacklo_epi8(zero, sv), opacity);
    const __m256i high = SplitBlendHighWords(_mm256_unpackhi_epi8(zero, dv), _mm256_unpackhi_epi8(zero, sv), opacity);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_packus_epi16(low, high));
  }
  return bulk;
}

}  // namespace

bool Available() { return __builtin_cpu_supports("avx2"); }

QV_AVX2 ptrdiff_t AlphaBlendGroups(uint8_t* d, const uint8_t* s, ptrdiff_t n, bool split_rounding) {
  return split_rounding ? SplitGroups(d, s, n, kFullWeight) : Groups(d, s, n, false, kFullWeight);
}

QV_AVX2 ptrdiff_t AlphaOpacityBlendGroups(uint8_t* d, const uint8_t* s, int op, ptrdiff_t n, bool split_rounding) {
  return split_rounding ? SplitGroups(d, s, n, op) : Groups(d, s, n, false, op);
}

}  // namespace qv::avx2
