// Measuring and drawing one character of a font slot into a CG: the
// four-corner colour gradient, 1-bit or 4 x 4 anti-aliased glyphs, quarter
// turns, outline and shadow passes and the two write modes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qv {

struct Engine;
struct FontSlot;
struct ObjectNode;

// Sizes and heights the canvas table and the blits hold; values outside are
// brought inside before anything is measured or drawn.
inline constexpr int32_t kMinGlyphSize = 2;
inline constexpr int32_t kMaxGlyphSize = 256;

struct GlyphExtent {
  int32_t width = 0;   // the advance
  int32_t height = 0;
};

// Everything a drawn character takes from its slot.
struct GlyphStyle {
  int32_t colour1 = 0xFFFFFF;
  int32_t colour2 = 0xFFFFFF;  // kNoSecondColour: colour 1
  int32_t gradient = 1;
  int32_t rotation = 0;
  int32_t size = 20;
  int32_t height = 20;
  int32_t bold = 0;
  int32_t anti_alias = 1;
  int32_t write_mode = 0;
};
GlyphStyle GlyphStyleOf(const FontSlot& slot);

// The advance and height of `character` (its CP932 bytes: one, or a lead
// byte and its trail byte) in the current slot's face at this size,
// height, weight and anti-aliasing. 0 x 0 when the face cannot be made
// (message 102040).
GlyphExtent MeasureGlyph(Engine& engine, std::string_view character, int32_t size, int32_t height, int32_t bold,
                         int32_t anti_alias);

// Draws `character` into the CG at (x, y) in the current slot's face, once,
// five times around the centre (edge 1 to 10, or negative) or three times
// offset (edge above 10), and returns the advance whether or not the glyph
// fitted inside the CG.
// Positions are 64-bit, so that a pen moved far right by a long text
// cannot wrap around.
int32_t DrawTextIntoCg(Engine& engine, std::string_view character, const GlyphStyle& style, int32_t edge, int64_t x,
                       int64_t y, ObjectNode* cg);

// Corner colours (0xRRGGBB) top-left, top-right, bottom-left, bottom-right
// of gradient `gradient` turned by `rotation` quarter turns.
std::array<int32_t, 4> GlyphCornerColours(int32_t gradient, int32_t rotation, int32_t colour_a, int32_t colour_b);

// One pass of a measured character into the CG: 1-bit and anti-aliased.
// Nothing is drawn unless the whole cell lies inside the CG.
void BlitGlyph(Engine& engine, std::string_view character, const GlyphStyle& style, int64_t x, int64_t y,
               ObjectNode* cg);
void BlitGlyphSmooth(Engine& engine, std::string_view character, const GlyphStyle& style, int64_t x, int64_t y,
                     ObjectNode* cg);

// Frees every slot's font and canvas and the glyph cache (shutdown).
void ReleaseGlyphSlots(Engine& engine);

}  // namespace qv
