// The fixed tables of glyph drawing: the canvas size for each font size,
// the ink count of each canvas byte's two nibbles and the alpha of each
// 4 x 4 coverage.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

inline constexpr int32_t kGlyphCanvasSizes = 257;  // sizes 0 to 256

// n x n canvas for a font size: 64 + 32 * floor(size / 8) (128 for 20).
inline constexpr int32_t GlyphCanvasSizeFor(int32_t size) { return 64 + 32 * (size / 8); }

struct GlyphTables {
  // For a canvas byte b: 256 * (0 bits in the high nibble) + (0 bits in the
  // low nibble). Ink is 0.
  std::array<int32_t, 256> nibble_ink{};
  // Coverage k of 16 sub-pixels: min(18 k, 255); entries 0 to 16 are used.
  std::array<uint8_t, 32> coverage_alpha{};
  std::array<int32_t, kGlyphCanvasSizes> canvas_size{};
};

constexpr GlyphTables MakeGlyphTables() {
  GlyphTables tables;
  for (int b = 0; b < 256; ++b) {
    int high = 0, low = 0;
    for (int bit = 0; bit < 4; ++bit) {
      high += ((b >> (4 + bit)) & 1) == 0 ? 1 : 0;
      low += ((b >> bit) & 1) == 0 ? 1 : 0;
    }
    tables.nibble_ink[static_cast<size_t>(b)] = 256 * high + low;
  }
  for (int k = 0; k < 32; ++k) tables.coverage_alpha[static_cast<size_t>(k)] = static_cast<uint8_t>(18 * k < 255 ? 18 * k : 255);
  for (int size = 0; size < kGlyphCanvasSizes; ++size) tables.canvas_size[static_cast<size_t>(size)] = GlyphCanvasSizeFor(size);
  return tables;
}

inline constexpr GlyphTables kGlyphTables = MakeGlyphTables();

}  // namespace qv
