// The checked geometry of one effect call: the arguments command 2 hands a
// kernel are plain integers, so every kernel first confirms, in 64 bits,
// that the rectangle lies inside the source and that the sizes agree, and
// does nothing at all when they do not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cg/pixel_effects.h"
#include "pixels/pixel_layout.h"

namespace qv::effects {

struct EffectArea {
  int64_t left = 0, top = 0;      // the rectangle's first pixel in the source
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

// The rectangle as a kernel with an output reads it: in the source, or in a
// private copy when the output overlaps the source (a caller handing the
// source's own buffer back as the output), so that no pixel is read after
// it was overwritten.
struct RectPixels {
  const uint8_t* first_row = nullptr;
  int64_t stride = 0;  // bytes per row
  std::vector<uint8_t> copy;

  const uint8_t* Row(int64_t row) const { return first_row + row * stride; }
};
// False when the copy cannot be made.
bool ReadRectangle(const EffectArgs& args, const EffectArea& area, RectPixels& pixels);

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
  RectPixels in;
  if (args.output == nullptr || !CheckEffectArea(args, area) || !ReadRectangle(args, area, in)) return;
  for (int64_t row = 0; row < area.height; ++row) row_kernel(RectRow(args.output, area, row), in.Row(row), area.width);
}

}  // namespace qv::effects
