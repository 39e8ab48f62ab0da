/*
 * Interpolates channel by channel in integers, first down the two side edges and then between them
 * along each row; the cell doubles as a one-entry cache keyed by its corners and size.
 */
#include "cg/text/glyph_colours.h"

#include <cstddef>

namespace qv {
namespace {

int32_t Channel(int32_t colour, int shift) { return (colour >> shift) & 0xFF; }

// a + (b - a) * k / span per channel, dividing toward zero.
int32_t Between(int32_t a, int32_t b, int32_t k, int32_t span) {
  int32_t result = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int32_t from = Channel(a, shift), to = Channel(b, shift);
    // From 10 to 0 with k 1 and span 3, -10 / 3 gives -3 and the channel becomes 7.
    result |= (from + (to - from) * k / span) << shift;
  }
  return result;
}

}  // namespace

void PrepareGlyphColours(GlyphColourCell& cell, const std::array<int32_t, 4>& corners, int32_t width, int32_t height) {
  if (cell.corners == corners && cell.width == width && cell.height == height) return;
  cell.corners = corners;
  cell.width = width;
  cell.height = height;
  cell.colours.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  const auto [top_left, top_right, bottom_left, bottom_right] = corners;
  for (int32_t i = 0; i < height; ++i) {
    // A span of height - 1 puts the last row exactly on the bottom corners; a height of 1 would
    // divide by zero.
    const int32_t left = Between(top_left, bottom_left, i, height - 1);
    const int32_t right = Between(top_right, bottom_right, i, height - 1);
    uint32_t* row = cell.colours.data() + static_cast<size_t>(i) * static_cast<size_t>(width);
    for (int32_t j = 0; j < width; ++j) row[j] = static_cast<uint32_t>(Between(left, right, j, width - 1));
  }
}

}  // namespace qv
