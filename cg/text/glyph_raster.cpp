/*
 * Turns a character into its cached advance, height and coverage. GlyphFor looks in the cache
 * first; on a miss PrepareGlyphFont readies the current slot's font and canvas, the host draws,
 * and MeasureCanvas and SampleCoverage each read the result. The canvas is scratch space reused by
 * the slot's next glyph, so both readings come before another draw. Ink is a 0 bit throughout, and
 * smooth glyphs use a font four times as high.
 */
#include "cg/text/glyph_raster.h"

#include <algorithm>
#include <bit>

#include "base/sjis.h"
#include "cg/cg_record.h"
#include "cg/text/font_list.h"
#include "cg/text/font_slots.h"
#include "cg/text/font_state.h"
#include "cg/text/glyph_tables.h"
#include "core/engine.h"
#include "core/messages.h"

namespace qv {
namespace {

inline constexpr MessageNumber kFontCreateFailedMessage = 102040;

GlyphSlot& CurrentGlyphSlot(Engine& engine) {
  return engine.cg->fonts.glyph_slots[static_cast<size_t>(engine.cg->fonts.slots.current)];
}

// Lowest ink row and rightmost ink column of a canvas; row -1 when blank.
struct InkExtent {
  int32_t first_row = -1;
  int32_t last_column = 0;
};

InkExtent FindInk(std::span<const uint8_t> canvas, int32_t n) {
  InkExtent ink;
  const int32_t row_bytes = n / 8;
  for (int32_t row = 0; row < n; ++row) {
    const uint8_t* bytes = canvas.data() + static_cast<size_t>(row) * static_cast<size_t>(row_bytes);
    // Scanning from the right, the first byte with ink settles the row. If byte 1 is 0xEF, its
    // inverse 0x10 has four trailing zeros, so the column is 8 + 7 - 4 = 11.
    for (int32_t b = row_bytes - 1; b >= 0; --b) {
      const uint8_t byte = bytes[b];
      if (byte == 0xFF) continue;
      if (ink.first_row < 0) ink.first_row = row;
      // The rightmost 0 bit: the lowest set bit of the inverted byte.
      const int32_t column = b * 8 + 7 - std::countr_zero(static_cast<unsigned>(static_cast<uint8_t>(~byte)));
      ink.last_column = std::max(ink.last_column, column);
      break;
    }
  }
  return ink;
}

}  // namespace

// Size 256 with height 2 comes out as height 3, since 355 / 100 is 3. Height 2 would make 100 * 2
// / 256 zero, and SampleCoverage divides by that step.
GlyphCell ClampGlyphCell(int32_t size, int32_t height) {
  GlyphCell cell;
  cell.size = std::clamp(size, kMinGlyphSize, kMaxGlyphSize);
  cell.height = std::clamp(height, kMinGlyphSize, kMaxGlyphSize);
  // 100 t / s must be at least 1: the blits step through the canvas by it.
  cell.height = std::max(cell.height, (cell.size + 99) / 100);
  return cell;
}

uint16_t GlyphCharacterCode(std::string_view character) {
  if (character.empty()) return 0;
  const auto lead = static_cast<uint8_t>(character[0]);
  // A lead byte without its trail byte stays a single-byte code, so a code above 0xFF means two
  // bytes; GlyphFor picks the fixed-pitch width by that.
  if (IsSjisLeadByte(lead) && character.size() >= 2) {
    return static_cast<uint16_t>(lead << 8 | static_cast<uint8_t>(character[1]));
  }
  return lead;
}

GlyphExtent MeasureCanvas(std::span<const uint8_t> canvas, int32_t n, uint8_t pitch_flag, bool double_byte,
                          const GlyphCell& cell, int32_t scale) {
  switch (pitch_flag) {
    case platform::kFacePitchFixed:
      return {double_byte ? cell.size : cell.size / 2, cell.height};
    case platform::kFacePitchVariable: {
      const InkExtent ink = FindInk(canvas, n);
      // Depth runs from the first ink row to the canvas bottom. With size and height 20, n 128 and
      // scale 1, ink starting at row 116 and ending at column 11 measures 15 wide and 12 + 4 = 16
      // high.
      const int32_t depth = ink.first_row < 0 ? 0 : n - ink.first_row;
      return {std::min(cell.size, ink.last_column / scale + 4), std::min(cell.height, depth / scale + 4)};
    }
    default:
      return {std::min(cell.size, 4), std::min(cell.height, 4)};
  }
}

void SampleCoverage(std::span<const uint8_t> canvas, int32_t n, GlyphMode mode, CachedGlyph& glyph) {
  const int32_t s = glyph.cell_width, t = glyph.cell_height;
  // Cell row i reads canvas row 100 * i / q: s 20 and t 40 give q 200, so row 10 reads row 5.
  // Columns are not rescaled.
  const int32_t q = 100 * t / s;
  const size_t row_bytes = static_cast<size_t>(n / 8);
  glyph.coverage.assign(static_cast<size_t>(s) * static_cast<size_t>(t), 0);
  glyph.rows = t;
  for (int32_t i = 0; i < t; ++i) {
    uint8_t* out = glyph.coverage.data() + static_cast<size_t>(i) * static_cast<size_t>(s);
    if (mode == GlyphMode::kMonochrome) {
      const size_t offset = static_cast<size_t>(100 * i / q) * row_bytes;
      if (offset >= canvas.size()) {
        glyph.rows = i;
        return;
      }
      const uint8_t* row = canvas.data() + offset;
      for (int32_t j = 0; j < s; ++j) out[j] = (row[j >> 3] & (0x80 >> (j & 7))) == 0 ? 1 : 0;
      continue;
    }
    const size_t first = static_cast<size_t>(400 * i / q);
    // Rounding q down can overrun the canvas: s 256 and t 5 give q 1, so row 3 would start at 1200
    // while n is 1088, and rows becomes 3.
    if (first * row_bytes >= canvas.size()) {
      glyph.rows = i;
      return;
    }
    for (int32_t j = 0; j < s; ++j) {
      int32_t coverage = 0;
      // Each canvas byte serves two cell pixels, the high nibble for even j. Canvas rows past the
      // end add no ink, and four rows of four bits keep the count within 16.
      for (size_t r = first; r < first + 4 && (r + 1) * row_bytes <= canvas.size(); ++r) {
        const int32_t counts = kGlyphTables.nibble_ink[canvas[r * row_bytes + static_cast<size_t>(j >> 1)]];
        coverage += (j & 1) == 0 ? counts >> 8 : counts & 0xFF;
      }
      out[j] = kGlyphTables.coverage_alpha[static_cast<size_t>(coverage)];
    }
  }
}

int PrepareGlyphFont(Engine& engine, int32_t size, int32_t height, int32_t bold, int32_t font_height, int32_t n) {
  FontState& fonts = engine.cg->fonts;
  GlyphSlot& slot = CurrentGlyphSlot(engine);
  const int32_t face = CurrentFontIndex(engine);
  // The font height tells smooth from 1-bit at equal size. These fields are recorded before the
  // font is opened, so repeating a failed request returns -1 here without another attempt or
  // message.
  if (slot.face == face && slot.size == size && slot.height == height && slot.font_height == font_height &&
      slot.bold == bold) {
    return slot.font != nullptr ? 0 : -1;
  }
  slot.face = face;
  slot.size = size;
  slot.height = height;
  slot.font_height = font_height;
  slot.bold = bold;
  if (slot.font != nullptr) fonts.host.close_font(fonts.host.context, slot.font);
  slot.font = nullptr;
  slot.canvas.assign(static_cast<size_t>(n) * static_cast<size_t>(n) / 8, 0xFF);
  slot.canvas_size = n;
  if (fonts.host.open_font != nullptr) {
    slot.font = fonts.host.open_font(fonts.host.context, CurrentFontName(engine), font_height, bold != 0);
  }
  if (slot.font == nullptr) {
    ShowErrorF(engine, kFontCreateFailedMessage, StopRun::kNo, CurrentFontName(engine));
    return -1;
  }
  return 1;
}

const CachedGlyph* GlyphFor(Engine& engine, std::string_view character, const GlyphCell& cell, int32_t bold,
                            GlyphMode mode) {
  FontState& fonts = engine.cg->fonts;
  const uint16_t code = GlyphCharacterCode(character);
  const GlyphKey key{CurrentFontIndex(engine), cell.size, cell.height, code, static_cast<uint8_t>(bold != 0), mode};
  if (const CachedGlyph* cached = FindCachedGlyph(fonts.cache, key)) return cached;

  const int32_t scale = mode == GlyphMode::kSmooth ? 4 : 1;
  const int32_t n = kGlyphTables.canvas_size[static_cast<size_t>(cell.size)];
  if (PrepareGlyphFont(engine, cell.size, cell.height, key.bold, scale * cell.size, n) < 0) return nullptr;
  GlyphSlot& slot = CurrentGlyphSlot(engine);
  // A reused canvas still holds the previous glyph's ink, which would mix into both readings.
  std::fill(slot.canvas.begin(), slot.canvas.end(), uint8_t{0xFF});
  fonts.host.draw_glyph(fonts.host.context, slot.font, code, platform::GlyphCanvas{slot.canvas.data(), n});

  CachedGlyph glyph;
  const GlyphExtent extent = MeasureCanvas(slot.canvas, n, CurrentFontPitchFlag(engine), code > 0xFF, cell, scale);
  glyph.advance = extent.width;
  glyph.measured_height = extent.height;
  glyph.cell_width = cell.size;
  glyph.cell_height = cell.height;
  SampleCoverage(slot.canvas, n, mode, glyph);
  // The pointer lasts only until the entry is dropped, which storing another glyph can cause.
  return &StoreCachedGlyph(fonts.cache, key, std::move(glyph));
}

GlyphExtent MeasureGlyph(Engine& engine, std::string_view character, int32_t size, int32_t height, int32_t bold,
                         int32_t anti_alias) {
  const CachedGlyph* glyph = GlyphFor(engine, character, ClampGlyphCell(size, height), bold, GlyphModeOf(anti_alias));
  if (glyph == nullptr) return {};
  return {glyph->advance, glyph->measured_height};
}

}  // namespace qv
