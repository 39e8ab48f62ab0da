// The table of 26 pixel routines through which the engine fills and copies
// memory and runs the inner loops of blending. Two sets exist, chosen once at
// start-up from the processor and the settings: the "MMX" set and the "SSE"
// set. They agree except where their rounding or their grouping of pixels
// differs (see pixel_formulas.h); both give exactly the same results on every
// machine, whatever instructions realise them.
//
// Pixels are 4 bytes B, G, R, A. Counts are byte counts; the per-pixel
// routines expect multiples of 4 and leave bytes past the last whole pixel
// alone. The destination is changed in place; sources are only read.
// Opacities run 0..256 (256 reproduces the source). A count of 0 or less
// does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixels/cpu_features.h"
#include "pixels/rule_weights.h"

namespace qv {

using ZeroFillRoutine = void (*)(uint8_t* dst, ptrdiff_t n);
using ByteFillRoutine = void (*)(uint8_t* dst, ptrdiff_t n, uint8_t value);
using WordFillRoutine = void (*)(uint8_t* dst, ptrdiff_t n, uint32_t value);
using SpanRoutine = void (*)(uint8_t* dst, const uint8_t* src, ptrdiff_t n);
// `amount` is an opacity, or for the scaled-alpha routine the factor k/256
// applied to the destination alpha first.
using AmountSpanRoutine = void (*)(uint8_t* dst, const uint8_t* src, int amount, ptrdiff_t n);
using RuleMaskRoutine = void (*)(uint8_t* dst, const uint8_t* src, const uint8_t* mask, const RuleWeightTable& weights,
                                 int progress, int softness, ptrdiff_t n);
using CrossfadeRoutine = void (*)(uint8_t* dst, const uint8_t* first, const uint8_t* second, int op, ptrdiff_t n);
// Writes `count` pixels, each the average of a 2 x 2 block of the source;
// `src_width` is the source row width in pixels.
using BoxAverageRoutine = void (*)(uint8_t* dst, const uint8_t* src, int src_width, ptrdiff_t count);
using ScaledOpacityRoutine = void (*)(uint8_t* dst, const uint8_t* src, int k, int op, ptrdiff_t n);

// The slots in their fixed order (the comment is the slot number).
struct PixelPrimitiveTable {
  ZeroFillRoutine zero_fill;                       // 0
  ByteFillRoutine byte_fill;                       // 1
  WordFillRoutine word_fill;                       // 2: n mod 4 trailing bytes untouched
  SpanRoutine copy;                                // 3: spans must not overlap
  AmountSpanRoutine opacity_blend;                 // 4
  SpanRoutine alpha_blend;                         // 5
  AmountSpanRoutine alpha_opacity_blend;           // 6
  RuleMaskRoutine rule_mask_blend;                 // 7: at opacity 256
  CrossfadeRoutine crossfade;                      // 8
  SpanRoutine add;                                 // 9
  AmountSpanRoutine add_opacity;                   // 10
  SpanRoutine add_alpha;                           // 11
  AmountSpanRoutine add_alpha_opacity;             // 12
  SpanRoutine subtract;                            // 13: source minus destination
  SpanRoutine multiply;                            // 14
  SpanRoutine screen;                              // 15
  AmountSpanRoutine screen_opacity;                // 16
  SpanRoutine lighten;                             // 17
  SpanRoutine darken;                              // 18
  SpanRoutine linear_burn;                         // 19
  SpanRoutine linear_light;                        // 20
  BoxAverageRoutine box_average;                   // 21
  SpanRoutine over_alpha;                          // 22: source over a destination with alpha
  AmountSpanRoutine over_alpha_opacity;            // 23
  AmountSpanRoutine over_scaled_alpha;             // 24: destination alpha scaled by k/256 first
  ScaledOpacityRoutine over_scaled_alpha_opacity;  // 25
};

enum class PrimitiveSet : uint8_t { kMmx, kSse };

// The set for a processor and the SSE and SSE2 permissions of the engine
// settings: SSE allowed on an SSE processor, or SSE2 allowed on an SSE2
// processor, gives the SSE set; anything else the MMX set (which every
// processor runs, whatever its MMX flag says).
PrimitiveSet ChoosePrimitiveSet(const CpuFeatureFlags& cpu, bool allow_sse, bool allow_sse2);

// The engine's routines of a set; where the processor has AVX2, its hottest
// loops take 8 pixels per step (same bytes).
const PixelPrimitiveTable& PixelPrimitives(PrimitiveSet set);

// `size` bytes from the heap, cleared through slot 0, or null when the heap
// refuses. The block is 16-byte aligned and released with std::free.
void* AllocZeroed(const PixelPrimitiveTable& primitives, size_t size);

}  // namespace qv
