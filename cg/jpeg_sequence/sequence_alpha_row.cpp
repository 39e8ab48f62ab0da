/*
 * Sixteen pixels are handled per SSE2 step and the last zero to fifteen by the scalar loop, so a
 * row of any width is filled without touching bytes past its end.
 */
#include "cg/jpeg_sequence/sequence_alpha_row.h"

#include <emmintrin.h>

#include "pixels/pixel_layout.h"

namespace qv {

void SetAlphaRowScalar(const uint8_t* grey, uint8_t* bgra, size_t width) {
  for (size_t x = 0; x < width; ++x) bgra[x * kBytesPerPixel + kAlphaByte] = grey[x];
}

void SetAlphaRow(const uint8_t* grey, uint8_t* bgra, size_t width) {
  static_assert(kAlphaByte == 3, "the A byte is the top byte of a little-endian pixel word");
  const __m128i zero = _mm_setzero_si128();
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  size_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m128i alpha = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + x));
    // Each grey byte to the top byte of its own 32-bit lane.
    const __m128i low = _mm_unpacklo_epi8(zero, alpha);
    const __m128i high = _mm_unpackhi_epi8(zero, alpha);
    // Zero is the lower half both times: grey 0x80 becomes 0x8000, then 0x80000000. The four parts
    // hold pixels 0-3, 4-7, 8-11 and 12-15.
    const __m128i tops[4] = {_mm_unpacklo_epi16(zero, low), _mm_unpackhi_epi16(zero, low),
                             _mm_unpacklo_epi16(zero, high), _mm_unpackhi_epi16(zero, high)};
    for (int part = 0; part < 4; ++part) {
      auto* pixels = reinterpret_cast<__m128i*>(bgra + (x + static_cast<size_t>(part) * 4) * kBytesPerPixel);
      // The old A byte is cleared first, or the OR would mix its bits into the new one.
      const __m128i kept = _mm_and_si128(_mm_loadu_si128(pixels), colour);
      _mm_storeu_si128(pixels, _mm_or_si128(kept, tops[part]));
    }
  }
  SetAlphaRowScalar(grey + x, bgra + x * kBytesPerPixel, width - x);
}

}  // namespace qv
