// The checked geometry of one effect call: the arguments command 2 hands a
// kernel are plain integers, so every kernel first confirms, in 64 bits,
// that the rectangle lies inside the source and that the sizes agree, and
// does nothing at all when they do not.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cg/pixel_effects.h"
#include "render/pixel_layout.h"

namespace qv::effects {

struct EffectArea {
  int64_t left = 0, top = 0;     // the rectangle's first pixel in the source
  int64_t width = 0, height = 0;  // the rectangle's size
  int64_t source_stride = 0;      // bytes per source row
  int64_t rect_stride = 0;        // bytes per row of a rectangle-sized buffer
};

// The source's size and buffer are usable: a buffer, and width and height
// of at least one pixel.
bool SourceUsable(const EffectArgs& args);

// The area of `args`, or false when the source is unusable or the
// rectangle is empty, inverted, outside the source or disagrees with
// rect_width and rect_height.
bool CheckEffectArea(const EffectArgs& args, EffectArea& area);

// The first byte of the rectangle's row `row` (0 = its top) in the source.
inline const uint8_t* SourceRow(const EffectArgs& args, const EffectArea& area, int64_t row) {
  return args.source + (area.top + row) * area.source_stride + area.left * kBytesPerPixel;
}

// Row `row` of a buffer of the rectangle's size.
inline uint8_t* RectRow(uint8_t* buffer, const EffectArea& area, int64_t row) {
  return buffer + row * area.rect_stride;
}

// The in-place family's buffer: with an output, the whole source is copied
// into it first and the rectangle is changed there; without one, the source
// itself. Null when the source is unusable.
uint8_t* PrepareInPlaceTarget(const EffectArgs& args);

// Runs row_kernel(out_row, in_row, pixel_count) over every row of the
// rectangle, from the source into the rectangle-sized output.
template <class RowKernel>
void ForEachRectRow(const EffectArgs& args, RowKernel row_kernel) {
  EffectArea area;
  if (args.output == nullptr || !CheckEffectArea(args, area)) return;
  for (int64_t row = 0; row < area.height; ++row)
    row_kernel(RectRow(args.output, area, row), SourceRow(args, area, row), area.width);
}

}  // namespace qv::effects
