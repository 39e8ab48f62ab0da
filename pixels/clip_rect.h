// Clipping a rectangle of pixels against a clip rectangle, shared by the
// compositor and the CG-onto-CG blits. Positions are 64-bit (script
// positions), sizes 32-bit; every edge is computed in 64 bits, so a layer
// far outside the frame clips to nothing instead of wrapping into view.
#pragma once

#include <cstdint>
#include <limits>

namespace qv {

// a + b, held at the int64 limits instead of overflowing: a far-away
// position stays far away.
inline int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

struct BlitRect {
  // What is placed, and where.
  int64_t x = 0, y = 0;
  int32_t width = 0, height = 0;
  // The clip rectangle.
  int64_t clip_x = 0, clip_y = 0;
  int32_t clip_width = 0, clip_height = 0;

  // Results of ClipRect. The case per axis: 2 when the rectangle starts
  // before the clip, plus 1 when it ends after it.
  uint8_t case_x = 0, case_y = 0;
  // First visible pixel inside the rectangle, and where it lands.
  int64_t source_x = 0, source_y = 0;
  int64_t destination_x = 0, destination_y = 0;
  // The visible size; 0 when nothing of the rectangle is visible.
  int32_t clipped_width = 0, clipped_height = 0;

  bool Empty() const { return clipped_width <= 0 || clipped_height <= 0; }
};

// Fills the results of `rect`. A rectangle that lies wholly outside the
// clip, or has no size, gets a clipped size of 0.
void ClipRect(BlitRect& rect);

}  // namespace qv
