// Inking a 1-bit bitmap (the rasterizer's, set bits are ink) into a glyph
// canvas a byte at a time, with the scalar form it is held to.
#pragma once

#include <cstdint>

#include "platform/fonts/host_fonts.h"

namespace qv::platform {

// A bitmap of `width` x `height` bits, rows `pitch` bytes apart, the most
// significant bit leftmost; bits past `width` in a row are not part of it.
struct MonoBitmap {
  const uint8_t* rows = nullptr;
  int32_t pitch = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Clears the canvas bits under the bitmap's set bits, the bitmap's top-left
// at (left, top); what falls outside the canvas is cut off.
void InkMonoBitmap(const MonoBitmap& bitmap, int32_t left, int32_t top, const GlyphCanvas& canvas);
// The same, one bit at a time.
void InkMonoBitmapScalar(const MonoBitmap& bitmap, int32_t left, int32_t top, const GlyphCanvas& canvas);

}  // namespace qv::platform
