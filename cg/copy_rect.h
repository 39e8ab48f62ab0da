// Copies of a rectangle of one CG's pixels into another buffer, row by row
// through the copy primitive. Every rectangle is held inside both the
// source and the output, so no script value reads or writes past either.
#pragma once

#include <cstdint>

#include "pixels/pixel_primitives.h"

namespace qv {

struct PixelsView;

// The rectangle x0 .. x1, y0 .. y1 (inclusive, in source coordinates; it
// may reach outside the source): source pixel (x, y) goes to output
// (x - x0, y - y0). Pixels outside the source or the output are skipped
// and the output's other pixels are left as they are.
void CopyRectClipped(const PixelPrimitiveTable& primitives, const PixelsView& output, const PixelsView& source,
                     int64_t x0, int64_t y0, int64_t x1, int64_t y1);

// Rows top .. bottom, columns left .. right of the source into the output
// from its top-left corner: the same copy, for a rectangle meant to lie
// inside the source.
inline void CopyRect(const PixelPrimitiveTable& primitives, const PixelsView& output, const PixelsView& source,
                     int64_t left, int64_t top, int64_t right, int64_t bottom) {
  CopyRectClipped(primitives, output, source, left, top, right, bottom);
}

}  // namespace qv
