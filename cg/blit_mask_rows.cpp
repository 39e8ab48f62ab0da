/*
 * Turns a destination row into a mask by comparing it with a source row and writing the result
 * over it. A bool template parameter picks the mask, so both masks share one pixel rule, one
 * scalar loop and one SSE2 loop. The SSE2 loop ends by handing its leftover pixels to the scalar
 * one.
 */
#include "cg/blit_mask_rows.h"

#include <emmintrin.h>

#include <cstring>

#include "pixels/pixel_layout.h"

namespace qv {
namespace {

// Copying through memcpy lets the row start at any address, aligned or not.
uint32_t LoadPixel(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

void StorePixel(uint8_t* p, uint32_t value) { std::memcpy(p, &value, sizeof value); }

// kKeepEqual: the same mask; otherwise the difference mask.
template <bool kKeepEqual>
uint32_t MaskPixel(uint32_t destination, uint32_t source) {
  const bool equal = destination == source;
  if (kKeepEqual) return equal ? destination : 0;
  return equal ? 0 : source;
}

template <bool kKeepEqual>
void ReferenceRow(uint8_t* destination, const uint8_t* source, ptrdiff_t pixels) {
  for (ptrdiff_t i = 0; i < pixels; ++i) {
    uint8_t* d = destination + i * kBytesPerPixel;
    StorePixel(d, MaskPixel<kKeepEqual>(LoadPixel(d), LoadPixel(source + i * kBytesPerPixel)));
  }
}

template <bool kKeepEqual>
void FastRow(uint8_t* destination, const uint8_t* source, ptrdiff_t pixels) {
  constexpr ptrdiff_t kStep = 4;
  ptrdiff_t i = 0;
  for (; i + kStep <= pixels; i += kStep) {
    auto* d = reinterpret_cast<__m128i*>(destination + i * kBytesPerPixel);
    const __m128i dv = _mm_loadu_si128(d);
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i * kBytesPerPixel));
    // Matching lanes become all ones, others zero. The and keeps dv where they match; andnot
    // inverts its first operand and so keeps sv where they differ.
    const __m128i equal = _mm_cmpeq_epi32(dv, sv);
    _mm_storeu_si128(d, kKeepEqual ? _mm_and_si128(equal, dv) : _mm_andnot_si128(equal, sv));
  }
  // Of 10 pixels, 8 are done above and 2 here.
  ReferenceRow<kKeepEqual>(destination + i * kBytesPerPixel, source + i * kBytesPerPixel, pixels - i);
}

}  // namespace

void DiffMaskRowReference(uint8_t* destination, const uint8_t* source, ptrdiff_t pixels) {
  ReferenceRow<false>(destination, source, pixels);
}
void DiffMaskRow(uint8_t* destination, const uint8_t* source, ptrdiff_t pixels) {
  FastRow<false>(destination, source, pixels);
}
void SameMaskRowReference(uint8_t* destination, const uint8_t* source, ptrdiff_t pixels) {
  ReferenceRow<true>(destination, source, pixels);
}
void SameMaskRow(uint8_t* destination, const uint8_t* source, ptrdiff_t pixels) {
  FastRow<true>(destination, source, pixels);
}

}  // namespace qv
