// Colouring a cached glyph into a CG: placement by quarter turns, the fit
// check, the two write modes of 1-bit and anti-aliased glyphs, and the
// outline and shadow passes.
#include <algorithm>
#include <cstring>

#include "cg/cg_record.h"
#include "cg/text/font_state.h"
#include "cg/text/glyph_drawing.h"
#include "cg/text/glyph_raster.h"
#include "core/engine.h"

namespace qv {
namespace {

// Gradients seen from a cell turned by 1, 2 and 3 quarter turns.
constexpr uint8_t kTurnedGradient[3][9] = {
    {0, 3, 4, 2, 1, 8, 5, 6, 7},
    {0, 2, 1, 4, 3, 7, 8, 5, 6},
    {0, 4, 3, 1, 2, 6, 7, 8, 5},
};

// Rotation values a slot may hold beyond the four quarter turns place the
// glyph unturned.
int32_t QuarterTurns(int32_t rotation) { return rotation >= 0 && rotation <= 3 ? rotation : 0; }

// Where cell pixel (i, j) lands for each quarter turn, as the origin of
// pixel (0, 0) and the steps of j and i in x and y.
struct Steps {
  int64_t origin_x, origin_y;
  int32_t jx, jy, ix, iy;
};

Steps StepsFor(int32_t turns, int64_t x, int64_t y, int32_t s, int32_t t) {
  switch (turns) {
    case 1: return {x + t - 1, y, 0, 1, -1, 0};
    case 2: return {x + s - 1, y + t - 1, -1, 0, 0, -1};
    case 3: return {x, y + s - 1, 0, -1, 1, 0};
    default: return {x, y, 1, 0, 0, 1};
  }
}

// Over the destination (B, G, R, A): a' = a + 1, A' = A + a' - A a' / 256 - 1,
// each channel moving toward the colour by a' / (A' + 1).
void CompositeOver(uint32_t* target, uint32_t colour, uint32_t alpha) {
  auto* bytes = reinterpret_cast<uint8_t*>(target);
  const int32_t a = static_cast<int32_t>(alpha) + 1;
  const int32_t under = bytes[3];
  const int32_t result = under + a - under * a / 256 - 1;
  for (int channel = 0; channel < 3; ++channel) {
    const int32_t from = bytes[channel];
    const int32_t to = static_cast<int32_t>(colour >> (8 * channel)) & 0xFF;
    bytes[channel] = static_cast<uint8_t>(from + (to - from) * a / (result + 1));
  }
  bytes[3] = static_cast<uint8_t>(result);
}

// Writes the coloured glyph into the pixels (stride in pixels) starting at
// the destination of cell pixel (0, 0), one loop per mode.
void WriteGlyph(const CachedGlyph& glyph, const GlyphColourCell& colours, uint32_t* origin, ptrdiff_t step_j,
                ptrdiff_t step_i, GlyphMode mode, bool over) {
  const int32_t s = glyph.cell_width;
  for (int32_t i = 0; i < glyph.rows; ++i) {
    const uint8_t* coverage = glyph.coverage.data() + static_cast<size_t>(i) * static_cast<size_t>(s);
    const uint32_t* colour = colours.colours.data() + static_cast<size_t>(i) * static_cast<size_t>(s);
    uint32_t* target = origin + step_i * i;
    if (mode == GlyphMode::kMonochrome && !over) {
      // Ink in the colour, background opaque black.
      for (int32_t j = 0; j < s; ++j, target += step_j) *target = (colour[j] & (0u - coverage[j])) | 0xFF000000u;
    } else if (mode == GlyphMode::kMonochrome) {
      for (int32_t j = 0; j < s; ++j, target += step_j) {
        if (coverage[j] != 0) *target = colour[j] | 0xFF000000u;
      }
    } else if (!over) {
      for (int32_t j = 0; j < s; ++j, target += step_j) *target = colour[j] | uint32_t{coverage[j]} << 24;
    } else {
      for (int32_t j = 0; j < s; ++j, target += step_j) CompositeOver(target, colour[j], coverage[j]);
    }
  }
}

// One pass of the glyph into the CG; true when it was drawn.
bool BlitPass(Engine& engine, std::string_view character, const GlyphStyle& style, int64_t x, int64_t y,
              ObjectNode* cg, GlyphMode mode) {
  CgRecord* record = CgRecordOf(cg);
  if (record == nullptr) return false;
  record->has_transparency = 1;
  const GlyphCell cell = ClampGlyphCell(style.size, style.height);
  const int32_t turns = QuarterTurns(style.rotation);
  const bool upright = turns == 0 || turns == 2;
  const int64_t footprint_width = upright ? cell.size : cell.height;
  const int64_t footprint_height = upright ? cell.height : cell.size;
  const int64_t width = std::min(record->width, record->allocated_width);
  const int64_t height = std::min(record->height, record->allocated_height);
  if (x < 0 || y < 0 || x + footprint_width > width || y + footprint_height > height) return false;
  if (record->own_buffer == nullptr) return false;

  const CachedGlyph* glyph = GlyphFor(engine, character, cell, style.bold, mode);
  if (glyph == nullptr) return false;
  const int32_t colour2 = style.colour2 == kNoSecondColour ? style.colour1 : style.colour2;
  GlyphColourCell& colours = engine.cg->fonts.colours;
  PrepareGlyphColours(colours, GlyphCornerColours(style.gradient, turns, style.colour1, colour2), cell.size,
                      cell.height);

  const Steps steps = StepsFor(turns, x, y, cell.size, cell.height);
  const ptrdiff_t stride = record->allocated_width;
  auto* pixels = reinterpret_cast<uint32_t*>(record->own_buffer.get());
  uint32_t* origin = pixels + steps.origin_y * stride + steps.origin_x;
  WriteGlyph(*glyph, colours, origin, steps.jx + steps.jy * stride, steps.ix + steps.iy * stride, mode,
             style.write_mode != 0);
  if (record->pixels != record->own_buffer.get()) record->filtered_copy_frame = 0;
  return true;
}

bool BlitAndInvalidate(Engine& engine, std::string_view character, const GlyphStyle& style, int64_t x, int64_t y,
                       ObjectNode* cg, GlyphMode mode) {
  if (!BlitPass(engine, character, style, x, y, cg, mode)) return false;
  InvalidateLayer(engine, cg);
  return true;
}

}  // namespace

GlyphStyle GlyphStyleOf(const FontSlot& slot) {
  GlyphStyle style;
  style.colour1 = slot.colour1;
  style.colour2 = slot.colour2;
  style.gradient = slot.gradient;
  style.rotation = slot.rotation;
  style.size = slot.size;
  style.height = slot.height;
  style.bold = slot.bold;
  style.anti_alias = slot.anti_alias;
  style.write_mode = slot.write_mode;
  return style;
}

std::array<int32_t, 4> GlyphCornerColours(int32_t gradient, int32_t rotation, int32_t colour_a, int32_t colour_b) {
  // Gradients beyond the table colour the cell with colour A alone.
  int32_t g = gradient >= 0 && gradient <= 8 ? gradient : 0;
  if (rotation >= 1 && rotation <= 3) g = kTurnedGradient[rotation - 1][g];
  const int32_t a = colour_a & 0xFFFFFF, b = colour_b & 0xFFFFFF;
  int32_t m = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int32_t from = (a >> shift) & 0xFF, to = (b >> shift) & 0xFF;
    m |= (from + (to - from) / 2) << shift;
  }
  switch (g) {
    case 1: return {a, a, b, b};
    case 2: return {b, b, a, a};
    case 3: return {a, b, a, b};
    case 4: return {b, a, b, a};
    case 5: return {a, m, m, b};
    case 6: return {m, a, b, m};
    case 7: return {b, m, m, a};
    case 8: return {m, b, a, m};
    default: return {a, a, a, a};
  }
}

void BlitGlyph(Engine& engine, std::string_view character, const GlyphStyle& style, int64_t x, int64_t y,
               ObjectNode* cg) {
  BlitAndInvalidate(engine, character, style, x, y, cg, GlyphMode::kMonochrome);
}

void BlitGlyphSmooth(Engine& engine, std::string_view character, const GlyphStyle& style, int64_t x, int64_t y,
                     ObjectNode* cg) {
  BlitAndInvalidate(engine, character, style, x, y, cg, GlyphMode::kSmooth);
}

int32_t DrawTextIntoCg(Engine& engine, std::string_view character, const GlyphStyle& style, int32_t edge, int64_t x,
                       int64_t y, ObjectNode* cg) {
  const GlyphExtent extent =
      MeasureGlyph(engine, character, style.size, style.height, style.bold, style.anti_alias);
  const GlyphMode mode = GlyphModeOf(style.anti_alias);
  // Positions are 64-bit: an edge near the 32-bit limits cannot wrap a pass
  // back into the CG.
  const int64_t h = edge, px = x, py = y;
  struct Pass {
    int64_t x, y;
  };
  Pass passes[5];
  size_t count = 0;
  if (h == 0) {
    passes[count++] = {px, py};
  } else if (h <= 10) {
    // An outline: around the centre, which is drawn third.
    for (Pass pass : {Pass{px + h, py}, Pass{px, py - h}, Pass{px, py}, Pass{px, py + h}, Pass{px - h, py}}) {
      passes[count++] = pass;
    }
  } else {
    // A shadow offset by h - 10.
    for (Pass pass : {Pass{px + h - 10, py}, Pass{px, py + h - 10}, Pass{px + h - 10, py + h - 10}}) {
      passes[count++] = pass;
    }
  }
  bool drawn = false;
  for (size_t i = 0; i < count; ++i) drawn |= BlitPass(engine, character, style, passes[i].x, passes[i].y, cg, mode);
  if (drawn) InvalidateLayer(engine, cg);
  return extent.width;
}

void ReleaseGlyphSlots(Engine& engine) {
  FontState& fonts = engine.cg->fonts;
  for (GlyphSlot& slot : fonts.glyph_slots) {
    if (slot.font != nullptr && fonts.host.close_font != nullptr) fonts.host.close_font(fonts.host.context, slot.font);
    slot = GlyphSlot{};
  }
  ClearGlyphCache(fonts.cache);
}

FontState::~FontState() {
  for (GlyphSlot& slot : glyph_slots) {
    if (slot.font != nullptr && host.close_font != nullptr) host.close_font(host.context, slot.font);
  }
  platform::DestroyHostFonts(host);
}

}  // namespace qv
