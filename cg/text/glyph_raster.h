// From a character to its cached glyph: the current slot's font draws it
// into the slot's 1-bit canvas, the canvas gives the advance, and the blits'
// sampling of the canvas is kept as the glyph's coverage.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "cg/text/glyph_cache.h"
#include "cg/text/glyph_drawing.h"

namespace qv {

// Size and height held inside kMinGlyphSize .. kMaxGlyphSize, the height
// also at least a hundredth of the size, so that the canvas table and the
// blits' steps stay defined.
struct GlyphCell {
  int32_t size = 0;
  int32_t height = 0;
};
GlyphCell ClampGlyphCell(int32_t size, int32_t height);

inline GlyphMode GlyphModeOf(int32_t anti_alias) { return anti_alias == 1 ? GlyphMode::kSmooth : GlyphMode::kMonochrome; }

// The character's code: one byte, or a lead byte << 8 | its trail byte.
uint16_t GlyphCharacterCode(std::string_view character);

// The advance and height read from a drawn canvas (n x n, 1 = background)
// by the face's pitch flag. Extents found on the canvas are divided by
// `scale`, the canvas's own oversampling (4 anti-aliased, 1 otherwise).
GlyphExtent MeasureCanvas(std::span<const uint8_t> canvas, int32_t n, uint8_t pitch_flag, bool double_byte,
                          const GlyphCell& cell, int32_t scale);

// The cell's coverage as the blits read the canvas: 1-bit samples, or the
// alpha of 4 x 4 ink counts.
void SampleCoverage(std::span<const uint8_t> canvas, int32_t n, GlyphMode mode, CachedGlyph& glyph);

// The glyph of `character` in the current slot's face, from the cache or
// drawn now; null when the face cannot be made. `cell` must be clamped.
const CachedGlyph* GlyphFor(Engine& engine, std::string_view character, const GlyphCell& cell, int32_t bold,
                            GlyphMode mode);

}  // namespace qv
