/*
 * Clears canvas bits wherever the source bitmap has set bits, row by row, dropping rows and
 * columns that land outside the canvas. The byte-wise form spreads eight source pixels over at
 * most two canvas bytes and turns to single bits at the left and right edges. Neither form ever
 * sets a bit, so overlapping glyphs add up their ink.
 */
#include "platform/fonts/mono_bitmap.h"

#include <algorithm>
#include <cstddef>

namespace qv::platform {
namespace {

void ClearBit(const GlyphCanvas& canvas, uint8_t* row, int32_t x) {
  if (x < 0 || x >= canvas.size) return;
  row[x >> 3] = static_cast<uint8_t>(row[x >> 3] & ~(0x80 >> (x & 7)));
}

uint8_t* CanvasRow(const GlyphCanvas& canvas, int32_t y) {
  return canvas.bits + static_cast<size_t>(y) * static_cast<size_t>(canvas.size / 8);
}

}  // namespace

void InkMonoBitmap(const MonoBitmap& bitmap, int32_t left, int32_t top, const GlyphCanvas& canvas) {
  const int32_t n = canvas.size;
  const int32_t row_bytes = n / 8;
  for (int32_t row = 0; row < bitmap.height; ++row) {
    const int32_t y = top + row;
    if (y < 0 || y >= n) continue;
    const uint8_t* source = bitmap.rows + static_cast<ptrdiff_t>(row) * bitmap.pitch;
    uint8_t* target = CanvasRow(canvas, y);
    for (int32_t column = 0; column < bitmap.width; column += 8) {
      const int32_t count = std::min(8, bitmap.width - column);
      // Masks off the padding past the width: with 3 columns left the mask's low byte is 0xE0.
      const auto bits = static_cast<uint8_t>(source[column >> 3] & (0xFF << (8 - count)));
      if (bits == 0) continue;
      const int32_t x = left + column;
      // Tested for a full byte even when `count` is smaller; ClearBit then drops each bit that is
      // outside.
      if (x < 0 || x + 8 > n) {
        // At the canvas's edges, bit by bit.
        for (int32_t bit = 0; bit < count; ++bit) {
          if ((bits & (0x80 >> bit)) != 0) ClearBit(canvas, target, x + bit);
        }
        continue;
      }
      const int shift = x & 7;
      // With x = 13 the shift is 5: byte 1 takes bits >> 5, byte 2 takes bits << 3.
      target[x >> 3] = static_cast<uint8_t>(target[x >> 3] & ~(bits >> shift));
      if (shift != 0 && (x >> 3) + 1 < row_bytes) {
        target[(x >> 3) + 1] = static_cast<uint8_t>(target[(x >> 3) + 1] & ~(bits << (8 - shift)));
      }
    }
  }
}

void InkMonoBitmapScalar(const MonoBitmap& bitmap, int32_t left, int32_t top, const GlyphCanvas& canvas) {
  for (int32_t row = 0; row < bitmap.height; ++row) {
    const int32_t y = top + row;
    if (y < 0 || y >= canvas.size) continue;
    const uint8_t* source = bitmap.rows + static_cast<ptrdiff_t>(row) * bitmap.pitch;
    for (int32_t column = 0; column < bitmap.width; ++column) {
      if ((source[column >> 3] & (0x80 >> (column & 7))) != 0) ClearBit(canvas, CanvasRow(canvas, y), left + column);
    }
  }
}

}  // namespace qv::platform
