#include "companion/ycbcr_rows.h"

#include <emmintrin.h>

#include <cstring>

namespace qv::companion {
namespace {

void ReferencePixels(const YcbcrRow& row, int32_t from, int32_t to, uint8_t* bgra) {
  for (int32_t i = from; i < to; ++i) {
    const int32_t chroma = (row.x0 + i) >> row.chroma_shift;
    YcbcrPixelReference(row.luma[i], row.cb[chroma], row.cr[chroma], bgra + static_cast<size_t>(i) * 4);
  }
}

// Eight chroma samples for eight pixels starting at an even frame column
// (or any column without horizontal halving), widened to 16 bits less 128.
__m128i LoadChroma(const uint8_t* plane, int32_t column, int32_t shift) {
  __m128i bytes;
  if (shift == 0) {
    bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(plane + column));
  } else {
    int32_t four;
    std::memcpy(&four, plane + (column >> 1), 4);
    bytes = _mm_cvtsi32_si128(four);
    bytes = _mm_unpacklo_epi8(bytes, bytes);  // each sample twice
  }
  return _mm_sub_epi16(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), _mm_set1_epi16(128));
}

// Two halves of products (pairs multiplied and added in 32 bits), shifted
// down and packed back to eight 16-bit values with signed saturation.
__m128i Channel(__m128i a, __m128i b, __m128i pair_coefficients, __m128i c, __m128i d, __m128i pair_coefficients2) {
  const __m128i low = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), pair_coefficients),
                                    _mm_madd_epi16(_mm_unpacklo_epi16(c, d), pair_coefficients2));
  const __m128i high = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), pair_coefficients),
                                     _mm_madd_epi16(_mm_unpackhi_epi16(c, d), pair_coefficients2));
  return _mm_packs_epi32(_mm_srai_epi32(low, kYcbcrShift), _mm_srai_epi32(high, kYcbcrShift));
}

__m128i Pair(int32_t first, int32_t second) {
  return _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(second) << 16) | static_cast<uint16_t>(first)));
}

}  // namespace

void YcbcrRowReference(const YcbcrRow& row, uint8_t* bgra) { ReferencePixels(row, 0, row.width, bgra); }

void YcbcrRowFast(const YcbcrRow& row, uint8_t* bgra) {
  int32_t i = 0;
  // With halved chroma the vector loop starts on an even frame column.
  if (row.chroma_shift != 0 && (row.x0 & 1) != 0 && row.width > 0) {
    ReferencePixels(row, 0, 1, bgra);
    i = 1;
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi16(1);
  const __m128i sixteen = _mm_set1_epi16(16);
  const __m128i rounding = _mm_set1_epi16(static_cast<int16_t>(1 << (kYcbcrShift - 1)));
  // Each channel is one or two pairs of (sample, coefficient); the constant
  // 1 carries the rounding term.
  const __m128i luma_red = Pair(kLumaGain, kCrToRed);
  const __m128i luma_blue = Pair(kLumaGain, kCbToBlue);
  const __m128i luma_green = Pair(kLumaGain, -kCbToGreen);
  const __m128i green_cr = Pair(-kCrToGreen, 1);
  const __m128i round_only = Pair(0, 1);
  const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
  for (; i + 8 <= row.width; i += 8) {
    const int32_t column = row.x0 + i;
    const __m128i y = _mm_sub_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.luma + i)), zero), sixteen);
    const __m128i u = LoadChroma(row.cb, column, row.chroma_shift);
    const __m128i v = LoadChroma(row.cr, column, row.chroma_shift);
    const __m128i red = Channel(y, v, luma_red, one, rounding, round_only);
    const __m128i blue = Channel(y, u, luma_blue, one, rounding, round_only);
    const __m128i green = Channel(y, u, luma_green, v, rounding, green_cr);
    const __m128i b8 = _mm_packus_epi16(blue, zero);
    const __m128i g8 = _mm_packus_epi16(green, zero);
    const __m128i r8 = _mm_packus_epi16(red, zero);
    const __m128i bg = _mm_unpacklo_epi8(b8, g8);
    const __m128i ra = _mm_unpacklo_epi8(r8, alpha);
    uint8_t* out = bgra + static_cast<size_t>(i) * 4;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bg, ra));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(bg, ra));
  }
  ReferencePixels(row, i, row.width, bgra);
}

}  // namespace qv::companion
