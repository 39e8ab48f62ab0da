// The colours of a glyph cell: four corner colours spread over the cell row
// by row, then across each row, as the text's gradient asks.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

// Each cell pixel's colour as a B, G, R, A pixel value (0x00RRGGBB), row by
// row; made again only when the corners or the cell change.
struct GlyphColourCell {
  std::array<int32_t, 4> corners{-1, -1, -1, -1};
  int32_t width = 0, height = 0;
  std::vector<uint32_t> colours;
};

// Fills `cell` for corners top-left, top-right, bottom-left, bottom-right
// (0xRRGGBB) over width x height (each at least 2); nothing when it holds
// them already.
void PrepareGlyphColours(GlyphColourCell& cell, const std::array<int32_t, 4>& corners, int32_t width, int32_t height);

}  // namespace qv
