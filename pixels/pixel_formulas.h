// The per-byte and per-pixel arithmetic of the pixel primitives, and which
// bytes of a span a routine handles in 8-byte groups. The scalar reference
// routines are built from these alone; the vector routines use them for the
// bytes outside the groups and must give the same bytes inside them.
//
// Divisions by 256 are arithmetic shifts: floors, also of negative values.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "pixels/pixel_layout.h"
#include "pixels/pixel_primitives.h"

namespace qv::pixel {

// ---- Grouping ----------------------------------------------------------

// The bytes [begin, end) of a span are handled in whole 8-byte groups (two
// pixels); the bytes before and after them singly.
struct Groups {
  ptrdiff_t begin = 0;
  ptrdiff_t end = 0;
  constexpr bool Contains(ptrdiff_t i) const { return i >= begin && i < end; }
};

// Groups from the start of the span.
constexpr Groups GroupsFromStart(ptrdiff_t n) { return {0, n > 0 ? n / 8 * 8 : 0}; }

// Single bytes until the destination address is a multiple of 8, then groups.
inline Groups GroupsAfterAligningBytes(const uint8_t* dst, ptrdiff_t n) {
  if (n <= 0) return {};
  const ptrdiff_t head = std::min<ptrdiff_t>((8 - reinterpret_cast<uintptr_t>(dst) % 8) % 8, n);
  return {head, head + (n - head) / 8 * 8};
}

// Single pixels until the destination address is a multiple of 8, then
// groups. A destination that is not even on a pixel boundary never gets
// there: every pixel is single.
inline Groups GroupsAfterAligningPixels(const uint8_t* dst, ptrdiff_t n) {
  if (n < kBytesPerPixel) return {};
  const uintptr_t misalignment = reinterpret_cast<uintptr_t>(dst) % 8;
  const ptrdiff_t whole_pixels = n / kBytesPerPixel * kBytesPerPixel;
  if (misalignment % kBytesPerPixel != 0) return {whole_pixels, whole_pixels};
  const ptrdiff_t head = misalignment == 0 ? 0 : kBytesPerPixel;
  return {head, head + (n - head) / 8 * 8};
}

// ---- Bytes ---------------------------------------------------------------

constexpr uint8_t Byte(int v) { return static_cast<uint8_t>(v); }
constexpr int Clamp255(int v) { return std::clamp(v, 0, 255); }

// d + ⌊(s − d)·w/256⌋: the engine's usual blend toward s with weight w.
constexpr uint8_t Lerp(int d, int s, int w) { return Byte(d + ((s - d) * w >> 8)); }
// d − ⌊(d − s)·w/256⌋: the same, rounded toward s instead of down.
constexpr uint8_t LerpTowardSource(int d, int s, int w) { return Byte(d - ((d - s) * w >> 8)); }
// ⌊s·w/256⌋ + ⌊d·dw/256⌋: the two halves of a blend floored apart.
constexpr uint8_t SplitLerp(int d, int s, int w, int dw) { return Byte((s * w >> 8) + (d * dw >> 8)); }

// Halves at weight 128 in 8-byte groups: the MMX set floors each half, the
// SSE set rounds the sum up.
constexpr uint8_t HalfSumFloored(int a, int b) { return Byte((a >> 1) + (b >> 1)); }
constexpr uint8_t HalfSumRounded(int a, int b) { return Byte((a + b + 1) >> 1); }

constexpr int AddClamped(int s, int d) { return std::min(s + d, 255); }
constexpr int SubtractClamped(int s, int d) { return std::max(s - d, 0); }
constexpr int Div255(int v) { return v / 255; }
// Multiply as the whole pixels take it, and as the bytes after them.
constexpr uint8_t MultiplyFast(int s, int d) { return Byte(d * (s + 1) >> 8); }
constexpr uint8_t MultiplyExact(int s, int d) { return Byte(Div255(s * d)); }
constexpr uint8_t ScreenFast(int s, int d) { return Byte(s + d - (d * (s + 1) >> 8)); }
constexpr uint8_t ScreenExact(int s, int d) { return Byte(s + d - Div255(s * d)); }
constexpr uint8_t LinearBurn(int s, int d) { return Byte(std::max(s + d - 255, 0)); }
constexpr uint8_t LinearLight(int s, int d) { return Byte(Clamp255(d + 2 * s - 256)); }

// Add at an opacity: groups add the scaled source, single bytes scale the
// clamped sum. They differ when s + d exceeds 255.
constexpr uint8_t AddOpacityGrouped(int s, int d, int op) { return Byte(std::min(d + (s * op >> 8), 255)); }
constexpr uint8_t AddOpacitySingle(int s, int d, int op) { return Lerp(d, AddClamped(s, d), op); }

// The weight of the source alpha in the add routines: the SSE set stops at
// 255, so an opaque source is one level short of full.
constexpr int AddAlphaWeight(PrimitiveSet set, int a) {
  return set == PrimitiveSet::kMmx ? a + 1 : std::min(a + 1, 255);
}

// The weight of a rule byte m in the SSE rule-mask groups.
constexpr int RuleRampWeight(int m, int progress, int softness) {
  const int64_t half = softness >> 1;
  const int64_t ramp = m * half + half * progress + progress - int64_t{128} * softness;
  return static_cast<int>(std::clamp<int64_t>(ramp, 0, 255)) + 1;
}
constexpr uint8_t RuleRampBlend(int s, int d, int w) { return Byte(std::min(d + (s * w >> 8) - (d * w >> 8), 255)); }

// ---- Pixels over a destination with its own alpha --------------------------

// Source pixel s over destination pixel d (both B, G, R, A), as slots 22-25.
inline void OverAlpha(uint8_t* d, const uint8_t* s) {
  const int a = s[kAlphaByte];
  const int da = d[kAlphaByte];
  const int out_alpha = da + a - Div255(da * a);
  const int c = out_alpha == 0 ? 0 : kFullWeight * a / out_alpha;
  for (int i = 0; i < kColourBytes; ++i) d[i] = Lerp(d[i], s[i], c);
  d[kAlphaByte] = Byte(out_alpha);
}

inline void OverAlphaOpacity(uint8_t* d, const uint8_t* s, int op) {
  const int a = s[kAlphaByte];
  const int da = d[kAlphaByte];
  const int out_alpha = da + ((a - Div255(da * a)) * op >> 8);
  const int64_t c = out_alpha == 0 ? 0 : int64_t{kFullWeight * a / out_alpha} * op;
  // c/65536 can pass 1 a little over a faint destination: clamp.
  for (int i = 0; i < kColourBytes; ++i) d[i] = Byte(Clamp255(d[i] + static_cast<int>((s[i] - d[i]) * c >> 16)));
  d[kAlphaByte] = Byte(out_alpha);
}

inline void ScaleAlpha(uint8_t* d, int k) { d[kAlphaByte] = Byte(d[kAlphaByte] * k >> 8); }

inline void OverScaledAlphaOpacity(uint8_t* d, const uint8_t* s, int k, int op) {
  const int a = s[kAlphaByte];
  const int da = d[kAlphaByte] * k >> 8;
  const int out_alpha = da + ((a - ((a + 1) * da >> 8)) * op >> 8);
  for (int i = 0; i < kColourBytes; ++i) {
    const int q = ((s[i] - d[i]) * op >> 8) * a / (out_alpha + 1);
    // A low opacity floors a small step down to a whole level, which the
    // division can then multiply past the range: keep the byte in 0..255.
    d[i] = Byte(Clamp255(d[i] + q));
  }
  d[kAlphaByte] = Byte(out_alpha);
}

}  // namespace qv::pixel
