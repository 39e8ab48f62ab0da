/*
 * Runs the shared saturation template eight pixels a step by giving it Avx2Lanes, the 256-bit
 * operations it works with. ApplySaturation calls SaturationGroups only when ColorFiltersAvailable
 * returned true, and finishes the pixels beyond the returned count with SaturatePixel. The
 * template's header is included inside the AVX2 target region so that its code is compiled for
 * AVX2 too.
 */
#include <immintrin.h>

#include <cstdint>

#include "pixels/color_filter_groups.h"

// Everything below is compiled for AVX2 and runs only after
// ColorFiltersAvailable() said yes.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "pixels/saturation_groups.h"

namespace qv::avx2 {
namespace {

struct Avx2Lanes {
  using V = __m256i;
  static constexpr int kPixels = 8;
  static V Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static V Set(int32_t v) { return _mm256_set1_epi32(v); }
  static V And(V a, V b) { return _mm256_and_si256(a, b); }
  static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
  static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  static V Add(V a, V b) { return _mm256_add_epi32(a, b); }
  static V Sub(V a, V b) { return _mm256_sub_epi32(a, b); }
  static V ShiftLeft(V a, int n) { return _mm256_slli_epi32(a, n); }
  static V ShiftRight(V a, int n) { return _mm256_srli_epi32(a, n); }
  static V ShiftRightSigned(V a, int n) { return _mm256_srai_epi32(a, n); }
  static V Greater(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
  // The blend goes by the top bit of each mask byte, so a mask lane must be all ones or all zeros,
  // as Greater returns it.
  static V Select(V mask, V yes, V no) { return _mm256_blendv_epi8(no, yes, mask); }
  static V Max(V a, V b) { return _mm256_max_epi32(a, b); }
  static V Min(V a, V b) { return _mm256_min_epi32(a, b); }
  static V Product(V a, V b) { return _mm256_mullo_epi32(a, b); }
  // ⌊s/3⌋ = (s·43691) >> 17 for s < 98304.
  static V Third(V s) { return _mm256_srli_epi32(_mm256_mullo_epi32(s, _mm256_set1_epi32(0xAAAB)), 17); }
  // Truncates toward zero, so -7 over 2 gives -3.
  static V Quotient(V n, V d) {
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(n), _mm256_cvtepi32_ps(d)));
  }
};

}  // namespace

int64_t SaturationGroups(uint8_t* to, const uint8_t* from, int64_t count, int32_t level) {
  return SaturationGroupsOf<Avx2Lanes>(to, from, count, level);
}

}  // namespace qv::avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace qv::avx2 {

// Stands outside the AVX2 target region because it must also run on processors without AVX2.
bool ColorFiltersAvailable() { return __builtin_cpu_supports("avx2"); }

}  // namespace qv::avx2
