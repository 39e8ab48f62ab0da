// SSE2 helpers shared by the vector pixel routines and blend kernels: bytes
// widened to 16-bit words, the engine's blend arithmetic on words, loads and
// stores of a 16-byte step or a lone 8-byte group, and the blend modes'
// results.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "pixels/pixel_layout.h"

namespace qv::simd {

// W is the width of one step: 16 bytes, or 8 for the last lone group.
template <int W>
inline __m128i Load(const uint8_t* p) {
  if constexpr (W == 16)
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  else
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

template <int W>
inline void Store(uint8_t* p, __m128i v) {
  if constexpr (W == 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  else
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

inline __m128i Words(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
inline __m128i LowWords(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline __m128i HighWords(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
// The alpha word of each pixel in all four of its words.
inline __m128i AlphaWords(__m128i w) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(w, 0xFF), 0xFF); }
inline __m128i Mul(__m128i a, __m128i b) { return _mm_mullo_epi16(a, b); }
inline __m128i Div256(__m128i v) { return _mm_srli_epi16(v, 8); }
// ⌊v/255⌋ for v up to 65535.
inline __m128i Div255(__m128i v) { return _mm_srli_epi16(_mm_mulhi_epu16(v, Words(0x8081)), 7); }
// The alpha byte of every pixel.
inline __m128i AlphaBytes() { return _mm_set1_epi32(static_cast<int>(0xFF000000u)); }

// f over the 16-bit widening of both halves of d and s, packed back to
// bytes with unsigned saturation.
template <class F>
inline __m128i Widened(__m128i d, __m128i s, F f) {
  return _mm_packus_epi16(f(LowWords(d), LowWords(s)), f(HighWords(d), HighWords(s)));
}

// Two pixels' values, each in its pixel's four words.
inline __m128i PixelWords(int first, int second) {
  const auto f = static_cast<short>(first), s = static_cast<short>(second);
  return _mm_set_epi16(s, s, s, s, f, f, f, f);
}

// Sets B, G and R of each pixel from the blend and keeps the destination alpha.
inline __m128i KeepAlpha(__m128i d, __m128i blended) {
  return _mm_or_si128(_mm_and_si128(d, AlphaBytes()), _mm_andnot_si128(AlphaBytes(), blended));
}

// d + ⌊(target − d)·w/256⌋ for words where target ≥ d.
inline __m128i RiseBy(__m128i d, __m128i target, __m128i w) {
  return _mm_add_epi16(d, Div256(Mul(_mm_sub_epi16(target, d), w)));
}

// d·(256 − w) + s·w for weights 0..256: at most 65280.
inline __m128i LerpNumerator(__m128i d, __m128i s, __m128i w) {
  return _mm_add_epi16(Mul(d, _mm_sub_epi16(Words(kFullWeight), w)), Mul(s, w));
}

// d + ⌊(s − d)·w/256⌋ without a signed product.
inline __m128i LerpWords(__m128i d, __m128i s, __m128i w) { return Div256(LerpNumerator(d, s, w)); }

// ⌊s·w/256⌋ + ⌊d·dw/256⌋.
inline __m128i SplitLerpWords(__m128i d, __m128i s, __m128i w, __m128i dw) {
  return _mm_add_epi16(Div256(Mul(s, w)), Div256(Mul(d, dw)));
}

// ---- Bytes as even and odd words ------------------------------------------
// The even bytes (B, R) and the odd bytes (G, A) of each pixel as words: a
// pixel's two words of each kind share its 32-bit lane.

struct EvenOddWords {
  __m128i even, odd;
};
inline __m128i EvenWords(__m128i v) { return _mm_and_si128(v, Words(0x00FF)); }
inline __m128i OddWords(__m128i v) { return _mm_srli_epi16(v, 8); }
// Bytes back from even and odd words within 0..255.
inline __m128i JoinEvenOdd(__m128i even, __m128i odd) { return _mm_or_si128(even, _mm_slli_epi16(odd, 8)); }

// A weight W of 0..65536 per pixel, for d + ⌊(t − d)·W/65536⌋ on words. The
// signed high product of t − d and W's low word is ⌊(t − d)·W/65536⌋ when W
// is below 32768 and exactly t − d less from 32768 on (65536 included, whose
// low word is 0): `big` adds that back.
struct PixelSteps {
  __m128i low_word;  // W mod 65536 in both words of its pixel's lane
  __m128i big;       // all ones in the pixel's lane when W ≥ 32768
  // The same weights for the odd words, leaving the alpha word as it is.
  PixelSteps WithoutAlpha() const {
    const __m128i first_word = _mm_set1_epi32(0xFFFF);
    return {_mm_and_si128(low_word, first_word), _mm_and_si128(big, first_word)};
  }
};
// From W in 32-bit lanes.
inline PixelSteps StepsOfWeights(__m128i w) {
  return {_mm_shufflehi_epi16(_mm_shufflelo_epi16(w, 0xA0), 0xA0), _mm_cmpgt_epi32(w, _mm_set1_epi32(32767))};
}
// d + ⌊(t − d)·W/65536⌋ for words d and t of 0..255.
inline __m128i StepToward(__m128i d, __m128i t, const PixelSteps& w) {
  const __m128i rise = _mm_sub_epi16(t, d);
  return _mm_add_epi16(_mm_add_epi16(d, _mm_mulhi_epi16(rise, w.low_word)), _mm_and_si128(rise, w.big));
}

// ---- The blend modes' full-opacity results, 16 bytes at a time ----------
// Exactly the byte formulas of the modes (d: destination, s: source).

inline __m128i NormalBytes(__m128i, __m128i s) { return s; }
inline __m128i AddBytes(__m128i d, __m128i s) { return _mm_adds_epu8(s, d); }
inline __m128i SubtractBytes(__m128i d, __m128i s) { return _mm_subs_epu8(s, d); }
inline __m128i LightenBytes(__m128i d, __m128i s) { return _mm_max_epu8(s, d); }
inline __m128i DarkenBytes(__m128i d, __m128i s) { return _mm_min_epu8(s, d); }
inline __m128i DifferenceBytes(__m128i d, __m128i s) { return _mm_or_si128(_mm_subs_epu8(s, d), _mm_subs_epu8(d, s)); }
inline __m128i LinearBurnBytes(__m128i d, __m128i s) { return _mm_subs_epu8(s, _mm_xor_si128(d, _mm_set1_epi8(-1))); }

// The modes computed on 16-bit words (dw, sw: the widened bytes); each
// result is within 0..255.
inline __m128i MultiplyWords(__m128i dw, __m128i sw) { return Div255(Mul(sw, dw)); }
inline __m128i ScreenWords(__m128i dw, __m128i sw) {
  return _mm_sub_epi16(_mm_add_epi16(sw, dw), MultiplyWords(dw, sw));
}
inline __m128i ExclusionWords(__m128i dw, __m128i sw) {
  const __m128i product = MultiplyWords(dw, sw);
  return _mm_sub_epi16(_mm_add_epi16(sw, dw), _mm_add_epi16(product, product));
}
inline __m128i LinearLightWords(__m128i dw, __m128i sw) {
  const __m128i sum = _mm_sub_epi16(_mm_add_epi16(dw, _mm_add_epi16(sw, sw)), Words(256));
  return _mm_min_epi16(_mm_max_epi16(sum, _mm_setzero_si128()), Words(255));
}
inline __m128i PinLightWords(__m128i dw, __m128i sw) {
  const __m128i twice = _mm_add_epi16(sw, sw);
  const __m128i dark = _mm_cmplt_epi16(sw, Words(128));
  const __m128i low = _mm_min_epi16(dw, twice);
  const __m128i high = _mm_max_epi16(dw, _mm_sub_epi16(twice, Words(255)));
  return _mm_or_si128(_mm_and_si128(dark, low), _mm_andnot_si128(dark, high));
}
// Each branch is computed in every lane (a lane outside a branch's range may
// wrap) and the right one is kept.
inline __m128i OverlayWords(__m128i dw, __m128i sw) {
  const __m128i low = Div255(Mul(_mm_add_epi16(sw, sw), dw));
  const __m128i twice_d = _mm_add_epi16(dw, dw);
  const __m128i high =
      _mm_add_epi16(_mm_sub_epi16(twice_d, Words(257)), Div255(Mul(sw, _mm_sub_epi16(Words(512), twice_d))));
  const __m128i below = _mm_cmplt_epi16(dw, Words(128));
  const __m128i middle = _mm_cmpeq_epi16(dw, Words(128));
  const __m128i above = _mm_andnot_si128(_mm_or_si128(below, middle), _mm_set1_epi8(-1));
  return _mm_or_si128(_mm_or_si128(_mm_and_si128(below, low), _mm_and_si128(middle, sw)), _mm_and_si128(above, high));
}
// Hard light is overlay with source and destination exchanged.
inline __m128i HardLightWords(__m128i dw, __m128i sw) { return OverlayWords(sw, dw); }

inline __m128i MultiplyBytes(__m128i d, __m128i s) { return Widened(d, s, MultiplyWords); }
inline __m128i ScreenBytes(__m128i d, __m128i s) { return Widened(d, s, ScreenWords); }
inline __m128i ExclusionBytes(__m128i d, __m128i s) { return Widened(d, s, ExclusionWords); }
inline __m128i LinearLightBytes(__m128i d, __m128i s) { return Widened(d, s, LinearLightWords); }
inline __m128i PinLightBytes(__m128i d, __m128i s) { return Widened(d, s, PinLightWords); }
inline __m128i OverlayBytes(__m128i d, __m128i s) { return Widened(d, s, OverlayWords); }
inline __m128i HardLightBytes(__m128i d, __m128i s) { return Widened(d, s, HardLightWords); }

// ---- Rows of whole pixels ------------------------------------------------

// Runs step(16 bytes) over the whole groups of four pixels of a row, from
// `in` to `out` (which may be the same row), and returns how many pixels it
// did; the caller finishes the rest one pixel at a time.
template <class Step>
inline int64_t FourPixelGroups(uint8_t* out, const uint8_t* in, int64_t count, Step step) {
  const int64_t whole = count / 4 * 4;
  for (int64_t i = 0; i < whole; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * kBytesPerPixel));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * kBytesPerPixel), step(v));
  }
  return whole;
}

}  // namespace qv::simd
