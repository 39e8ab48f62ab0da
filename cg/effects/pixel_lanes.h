// One pixel's four channels in the four 32-bit lanes of an SSE2 register,
// for the blurs' sums, and exact division of those sums by a window's
// count or weight total through a reciprocal.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace qv::effects {

// One pixel's bytes in four 32-bit lanes.
inline __m128i Widen(const uint8_t* pixel) {
  int32_t bytes;
  std::memcpy(&bytes, pixel, sizeof bytes);
  const __m128i zero = _mm_setzero_si128();
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
}

// Four lanes of 0..255 back into one pixel's bytes.
inline int32_t PixelBytes(__m128i lanes) {
  const __m128i words = _mm_packs_epi32(lanes, lanes);
  return _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
}

inline void StorePixel(uint8_t* to, __m128i lanes) {
  const int32_t bytes = PixelBytes(lanes);
  std::memcpy(to, &bytes, sizeof bytes);
}

// ⌊s/total⌋ for sums s of at most 255·total, as (s·m) >> shift with
// m = ⌈2^shift/total⌉: exact because s·(m·total − 2^shift) < 255·total² stays
// below 2^shift. Shift 32 serves totals up to 4096, shift 44 (m still below
// 2^32) totals up to kLaneDividerMaxTotal.
inline constexpr int64_t kLaneDividerMaxTotal = (int64_t{1} << 18) - 1;

struct LaneDivider {
  __m128i reciprocal;
  __m128i shift;
  bool identity;  // total 1
};

inline LaneDivider DividerFor(int64_t total) {
  const int shift = total <= 4096 ? 32 : 44;
  const uint64_t m = ((uint64_t{1} << shift) + static_cast<uint64_t>(total) - 1) / static_cast<uint64_t>(total);
  return {_mm_set1_epi32(static_cast<int32_t>(m)), _mm_cvtsi32_si128(shift), total == 1};
}

inline __m128i Divide(__m128i sums, const LaneDivider& divider) {
  if (divider.identity) return sums;
  const __m128i even = _mm_srl_epi64(_mm_mul_epu32(sums, divider.reciprocal), divider.shift);
  const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(sums, 32), divider.reciprocal), divider.shift);
  return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
}

}  // namespace qv::effects
