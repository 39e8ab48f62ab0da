// The text-drawing state of the layer engine (engine.cg->fonts): the face
// list, the font slots, one glyph slot (font and canvas) per font slot, the
// glyph cache and the host fonts behind them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "cg/text/font_list.h"
#include "cg/text/font_slots.h"
#include "cg/text/glyph_cache.h"
#include "cg/text/glyph_colours.h"
#include "platform/fonts/host_fonts.h"

namespace qv {

// The font and canvas of one font slot, made again only when the key (size,
// height, font height, bold, face) changes.
struct GlyphSlot {
  platform::RasterFont* font = nullptr;
  std::vector<uint8_t> canvas;  // n x n bits, rows of n / 8 bytes
  int32_t canvas_size = 0;      // n
  // The key of the font and canvas; face -1 before the first glyph.
  int32_t size = 0, height = 0, font_height = 0, bold = 0, face = -1;
};

struct FontState {
  FontState() = default;
  FontState(const FontState&) = delete;
  FontState& operator=(const FontState&) = delete;
  ~FontState();

  bool enumerated = false;
  FontList list;
  FontSlots slots;
  std::array<GlyphSlot, kFontSlotCount> glyph_slots{};
  GlyphCache cache;
  // The colours of the cell last drawn: a line in one style colours its
  // cell once.
  GlyphColourCell colours;
  // Set before EnumerateFonts to draw with other host fonts (tests);
  // EnumerateFonts makes the FreeType ones when it finds none.
  platform::HostFonts host;
};

// Makes the current slot's font and canvas for this key: 1 when it made
// new ones, 0 when the cached ones fit, -1 when the font cannot be made
// (message 102040, once per key).
int PrepareGlyphFont(Engine& engine, int32_t size, int32_t height, int32_t bold, int32_t font_height, int32_t n);

}  // namespace qv
