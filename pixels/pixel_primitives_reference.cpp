/*
 * Computes the pixel primitives in plain scalar code, a byte or a pixel at a time, and gathers
 * them into one constant table per primitive set. Where the grouped middle of a span is rounded
 * differently from its ends, the function asks a Groups helper whether an offset lies in the
 * middle and picks the formula from the answer. The template parameter S settles the differences
 * between the sets at compile time. No function keeps state between calls, so a result depends
 * only on the arguments, which for some SSE blends include the address of the destination.
 */
#include "pixels/pixel_primitives_reference.h"

#include <cstring>

#include "pixels/pixel_formulas.h"

namespace qv {
namespace {

using namespace pixel;
constexpr PrimitiveSet kMmx = PrimitiveSet::kMmx;
constexpr PrimitiveSet kSse = PrimitiveSet::kSse;

// Calls `f(i)` for the byte offset of every whole pixel.
template <class F>
void ForPixels(ptrdiff_t n, F f) {
  // A tail shorter than a pixel is not visited: with n = 10, offsets 0 and 4 run and bytes 8 and 9
  // stay as they are. A zero or negative n runs nothing.
  for (ptrdiff_t i = 0; i + kBytesPerPixel <= n; i += kBytesPerPixel) f(i);
}

void ZeroFill(uint8_t* dst, ptrdiff_t n) {
  for (ptrdiff_t i = 0; i < n; ++i) dst[i] = 0;
}

void ByteFill(uint8_t* dst, ptrdiff_t n, uint8_t value) {
  for (ptrdiff_t i = 0; i < n; ++i) dst[i] = value;
}

void WordFill(uint8_t* dst, ptrdiff_t n, uint32_t value) {
  constexpr ptrdiff_t kWord = sizeof value;
  // Up to three trailing bytes keep their old value, and memcpy lets dst have any alignment.
  for (ptrdiff_t i = 0; i + kWord <= n; i += kWord) std::memcpy(dst + i, &value, kWord);
}

void Copy(uint8_t* dst, const uint8_t* src, ptrdiff_t n) {
  for (ptrdiff_t i = 0; i < n; ++i) dst[i] = src[i];
}

template <PrimitiveSet S>
void OpacityBlend(uint8_t* d, const uint8_t* s, int op, ptrdiff_t n) {
  // The SSE groups follow from the address of d as well as from n, so the same bytes at another
  // address may round differently. The MMX groups follow from n alone.
  const Groups groups = S == kSse ? GroupsAfterAligningBytes(d, n) : GroupsFromStart(n);
  for (ptrdiff_t i = 0; i < n; ++i) {
    // At 128 the grouped bytes of the two sets part: for 3 and 5 the floored halves give 1 + 2 =
    // 3, while the rounded average gives 4.
    if (op == 128 && groups.Contains(i)) {
      d[i] = S == kMmx ? HalfSumFloored(d[i], s[i]) : HalfSumRounded(d[i], s[i]);
    } else {
      d[i] = Lerp(d[i], s[i], op);
    }
  }
}

template <PrimitiveSet S>
void AlphaBlend(uint8_t* d, const uint8_t* s, ptrdiff_t n) {
  const Groups groups = S == kSse ? GroupsAfterAligningPixels(d, n) : GroupsFromStart(n);
  ForPixels(n, [&](ptrdiff_t i) {
    const int a = s[i + kAlphaByte];
    const bool grouped = groups.Contains(i);
    if (S == kSse && grouped) {
      // The two weights add up to 257 because each half is floored on its own. With a = 0 the
      // destination weighs 256 and is kept exactly; with a = 255 the source weighs 256 and
      // replaces it.
      for (int c = 0; c < kBytesPerPixel; ++c) d[i + c] = SplitLerp(d[i + c], s[i + c], a + 1, kFullWeight - a);
      return;
    }
    // Grouped pixels blend the destination's alpha byte too, while pixels outside the groups leave
    // it alone.
    for (int c = 0; c < (grouped ? kBytesPerPixel : kColourBytes); ++c) d[i + c] = Lerp(d[i + c], s[i + c], a + 1);
  });
}

template <PrimitiveSet S>
void AlphaOpacityBlend(uint8_t* d, const uint8_t* s, int op, ptrdiff_t n) {
  const Groups groups = S == kSse ? GroupsAfterAligningPixels(d, n) : GroupsFromStart(n);
  ForPixels(n, [&](ptrdiff_t i) {
    // The product is formed before the shift: alpha 255 at op 128 gives 32640 >> 8 = 127.
    const int k = s[i + kAlphaByte] * op >> 8;
    const bool grouped = groups.Contains(i);
    // The SSE groups and the MMX leftover floor the two halves apart.
    const bool split = S == kSse ? grouped : !grouped;
    for (int c = 0; c < (grouped ? kBytesPerPixel : kColourBytes); ++c) {
      d[i + c] = split ? SplitLerp(d[i + c], s[i + c], k + 1, kFullWeight - k) : Lerp(d[i + c], s[i + c], k + 1);
    }
  });
}

template <PrimitiveSet S>
void RuleMaskBlend(uint8_t* d, const uint8_t* s, const uint8_t* m, const RuleWeightTable& weights, int progress,
                   int softness, ptrdiff_t n) {
  // On this path every byte looks up the mask at its own offset, alpha included. The path below
  // uses the mask byte at a pixel's first offset for the whole pixel.
  if (S == kSse && softness < kFullWeight) {
    const Groups groups = GroupsFromStart(n);
    for (ptrdiff_t i = 0; i < n; ++i) {
      if (groups.Contains(i)) {
        d[i] = RuleRampBlend(s[i], d[i], RuleRampWeight(m[i], progress, softness));
      } else if (const int w = weights[m[i]]; w > 1) {
        d[i] = LerpTowardSource(d[i], s[i], w);
      }
    }
    return;
  }
  ForPixels(n, [&](ptrdiff_t i) {
    const int w = weights[m[i]];
    // The skip matters because the blend rounds toward the source: d = 10, s = 20, w = 1 would
    // give 10 − ⌊−10/256⌋ = 11, not 10.
    if (w <= 1) return;
    for (int c = 0; c < kColourBytes; ++c) d[i + c] = LerpTowardSource(d[i + c], s[i + c], w);
  });
}

template <PrimitiveSet S>
void Crossfade(uint8_t* d, const uint8_t* first, const uint8_t* second, int op, ptrdiff_t n) {
  const Groups groups = GroupsFromStart(n);
  for (ptrdiff_t i = 0; i < n; ++i) {
    if (op == 128 && groups.Contains(i)) {
      d[i] = S == kMmx ? HalfSumFloored(first[i], second[i]) : HalfSumRounded(first[i], second[i]);
    } else {
      d[i] = Lerp(first[i], second[i], op);
    }
  }
}

void Add(uint8_t* d, const uint8_t* s, ptrdiff_t n) {
  for (ptrdiff_t i = 0; i < n; ++i) d[i] = Byte(AddClamped(s[i], d[i]));
}

void AddOpacity(uint8_t* d, const uint8_t* s, int op, ptrdiff_t n) {
  const Groups groups = GroupsFromStart(n);
  for (ptrdiff_t i = 0; i < n; ++i) {
    d[i] = groups.Contains(i) ? AddOpacityGrouped(s[i], d[i], op) : AddOpacitySingle(s[i], d[i], op);
  }
}

template <PrimitiveSet S>
void AddAlpha(uint8_t* d, const uint8_t* s, ptrdiff_t n) {
  ForPixels(n, [&](ptrdiff_t i) {
    // Alpha 255 weighs 256 in the MMX set but 255 in the SSE set, where a source of 255 over 0
    // therefore reaches 255·255 >> 8 = 254.
    const int w = AddAlphaWeight(S, s[i + kAlphaByte]);
    for (int c = 0; c < kColourBytes; ++c) d[i + c] = Lerp(d[i + c], AddClamped(s[i + c], d[i + c]), w);
  });
}

template <PrimitiveSet S>
void AddAlphaOpacity(uint8_t* d, const uint8_t* s, int op, ptrdiff_t n) {
  ForPixels(n, [&](ptrdiff_t i) {
    const int f = AddAlphaWeight(S, s[i + kAlphaByte]) * op >> 8;
    for (int c = 0; c < kColourBytes; ++c) d[i + c] = Lerp(d[i + c], AddClamped(s[i + c], d[i + c]), f);
  });
}

// Every byte by one formula.
template <uint8_t (*F)(int s, int d)>
void PerByte(uint8_t* d, const uint8_t* s, ptrdiff_t n) {
  for (ptrdiff_t i = 0; i < n; ++i) d[i] = F(s[i], d[i]);
}

constexpr uint8_t SubtractByte(int s, int d) { return Byte(SubtractClamped(s, d)); }
constexpr uint8_t LightenByte(int s, int d) { return Byte(std::max(s, d)); }
constexpr uint8_t DarkenByte(int s, int d) { return Byte(std::min(s, d)); }

void Multiply(uint8_t* d, const uint8_t* s, ptrdiff_t n) {
  // The formula changes at the last whole pixel, not at a group edge: with n = 10, bytes 0 to 7
  // are fast and bytes 8 and 9 exact.
  const ptrdiff_t whole = n > 0 ? n / kBytesPerPixel * kBytesPerPixel : 0;
  for (ptrdiff_t i = 0; i < n; ++i) d[i] = i < whole ? MultiplyFast(s[i], d[i]) : MultiplyExact(s[i], d[i]);
}

void Screen(uint8_t* d, const uint8_t* s, ptrdiff_t n) {
  const Groups groups = GroupsFromStart(n);
  for (ptrdiff_t i = 0; i < n; ++i) d[i] = groups.Contains(i) ? ScreenFast(s[i], d[i]) : ScreenExact(s[i], d[i]);
}

void ScreenOpacity(uint8_t* d, const uint8_t* s, int op, ptrdiff_t n) {
  for (ptrdiff_t i = 0; i < n; ++i) d[i] = Lerp(d[i], ScreenExact(s[i], d[i]), op);
}

template <PrimitiveSet S>
void BoxAverage(uint8_t* d, const uint8_t* s, int src_width, ptrdiff_t count) {
  // src_width counts pixels, and the second row must follow the first without padding.
  const uint8_t* below = s + static_cast<ptrdiff_t>(src_width) * kBytesPerPixel;
  for (ptrdiff_t i = 0; i < count * kBytesPerPixel; ++i) {
    // Byte i of output pixel p comes from source pixels 2p and 2p + 1.
    const ptrdiff_t left = (i / kBytesPerPixel) * 2 * kBytesPerPixel + i % kBytesPerPixel;
    const ptrdiff_t right = left + kBytesPerPixel;
    const int a = s[left], b = s[right], c = below[left], e = below[right];
    // The SSE form rounds up twice, first down the columns and then across: 0, 0 above 1, 0 gives
    // 1, where the MMX sum gives 1 >> 2 = 0.
    d[i] = S == kMmx ? Byte((a + b + c + e) >> 2) : HalfSumRounded(HalfSumRounded(a, c), HalfSumRounded(b, e));
  }
}

void OverAlphaSpan(uint8_t* d, const uint8_t* s, ptrdiff_t n) {
  ForPixels(n, [&](ptrdiff_t i) { OverAlpha(d + i, s + i); });
}

void OverAlphaOpacitySpan(uint8_t* d, const uint8_t* s, int op, ptrdiff_t n) {
  ForPixels(n, [&](ptrdiff_t i) { OverAlphaOpacity(d + i, s + i, op); });
}

void OverScaledAlphaSpan(uint8_t* d, const uint8_t* s, int k, ptrdiff_t n) {
  ForPixels(n, [&](ptrdiff_t i) {
    // The destination's alpha has to be scaled first, since OverAlpha then works on the changed
    // pixel.
    ScaleAlpha(d + i, k);
    OverAlpha(d + i, s + i);
  });
}

void OverScaledAlphaOpacitySpan(uint8_t* d, const uint8_t* s, int k, int op, ptrdiff_t n) {
  ForPixels(n, [&](ptrdiff_t i) { OverScaledAlphaOpacity(d + i, s + i, k, op); });
}

// Entries are matched to the table's fields by position, so two functions of the same signature
// could be swapped without a compile error.
template <PrimitiveSet S>
constexpr PixelPrimitiveTable kReference = {
    ZeroFill,
    ByteFill,
    WordFill,
    Copy,
    OpacityBlend<S>,
    AlphaBlend<S>,
    AlphaOpacityBlend<S>,
    RuleMaskBlend<S>,
    Crossfade<S>,
    Add,
    AddOpacity,
    AddAlpha<S>,
    AddAlphaOpacity<S>,
    PerByte<SubtractByte>,
    Multiply,
    Screen,
    ScreenOpacity,
    PerByte<LightenByte>,
    PerByte<DarkenByte>,
    PerByte<LinearBurn>,
    PerByte<LinearLight>,
    BoxAverage<S>,
    OverAlphaSpan,
    OverAlphaOpacitySpan,
    OverScaledAlphaSpan,
    OverScaledAlphaOpacitySpan,
};

}  // namespace

// The tables are compile-time constants with static lifetime, so the reference stays valid and can
// be taken even during static initialisation.
const PixelPrimitiveTable& ReferencePixelPrimitives(PrimitiveSet set) {
  return set == kMmx ? kReference<kMmx> : kReference<kSse>;
}

}  // namespace qv
