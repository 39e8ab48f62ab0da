// The span kernels: one routine per blend mode and weighting that blends
// one row of a layer into its parent's pixels. The common cases forward to
// the pixel primitives; the rest blend toward the mode's full-opacity result
// (its lookup table, or the same numbers computed 16 bytes at a time).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pixels/blend_tables.h"
#include "pixels/pixel_primitives.h"
#include "pixels/rule_weights.h"

namespace qv {

// What every kernel reads besides its rows.
struct BlendInputs {
  const PixelPrimitiveTable* primitives = nullptr;
  const BlendTables* tables = nullptr;
  const RuleWeightTable* rule_weights = nullptr;  // of the masked layer being drawn
};

// Blends n bytes (4 per pixel) of a source row into a destination row at
// an opacity of 0..256.
using SpanKernel = void (*)(const BlendInputs& in, uint8_t* dst, const uint8_t* src, int opacity, ptrdiff_t n);
// The same through a mask row of the source's size; the first byte (B) of
// each mask pixel indexes the rule weights, which already hold the layer's
// opacity. (The SSE set's normal mode at opacity 256 with a soft edge weighs
// every byte by its own mask byte instead.)
using MaskedSpanKernel = void (*)(const BlendInputs& in, uint8_t* dst, const uint8_t* src, const uint8_t* mask,
                                  int progress, int softness, ptrdiff_t n);

// Two entries per blend mode, at KernelSlot: the one below full opacity,
// then the one at full opacity. The last two entries are empty.
template <class Kernel>
using BlendKernelTable = std::array<Kernel, 40>;
static_assert(2 * kBlendModeCount + 2 == 40, "two entries per blend mode, and two empty ones");

// The entry of a mode: mode·2 + 1 at full opacity (256), mode·2 below it.
constexpr int KernelSlot(BlendMode mode, bool full_opacity) {
  return static_cast<int>(mode) * 2 + (full_opacity ? 1 : 0);
}

struct BlendKernelTables {
  // Every byte of each pixel, alpha included, blended by the opacity.
  BlendKernelTable<SpanKernel> opaque;
  // B, G and R weighted by the source alpha as well; the destination alpha
  // stays, except in the normal mode's grouped pixels.
  BlendKernelTable<SpanKernel> source_alpha;
  // B, G and R weighted by the rule weight of the mask byte.
  BlendKernelTable<MaskedSpanKernel> mask;
  // The rule weight times the source alpha; only the even entries are used.
  BlendKernelTable<MaskedSpanKernel> mask_and_source_alpha;
};

// The tables of this processor: where it runs AVX2, the mask-and-source-
// alpha kernels take 8 pixels per step (same bytes).
const BlendKernelTables& BlendKernels();
// The tables with or without the AVX2 kernels; `with_avx2` only where
// avx2::Available() holds.
const BlendKernelTables& BlendKernels(bool with_avx2);

// The kernels for a layer's mode byte and opacity. A mode byte the engine
// does not know gives null: the layer is not drawn.
SpanKernel OpaqueKernel(uint8_t mode, int opacity);
SpanKernel SourceAlphaKernel(uint8_t mode, int opacity);
MaskedSpanKernel MaskKernel(uint8_t mode, int opacity);
MaskedSpanKernel MaskAndSourceAlphaKernel(uint8_t mode);

}  // namespace qv
