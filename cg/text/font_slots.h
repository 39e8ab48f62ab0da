// The eight font slots scripts draw text with, and the current slot. Command
// 2 draws with the current slot (its font-slot keyword may select another
// one first); command 26 changes a slot's fields directly and ends by
// selecting slot 0. Changing a slot's face, size, height or bold needs no
// further call: glyphs are cached by those values and the slot's font is
// made again on its next use.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qv {

struct Engine;

inline constexpr int32_t kFontSlotCount = 8;
// colour 2 of -1 draws with colour 1 alone.
inline constexpr int32_t kNoSecondColour = -1;

struct FontSlot {
  int32_t face = 0;            // index into the FontList
  int32_t size = 20;           // cell width in pixels, also the font size
  int32_t height = 20;         // cell height in pixels
  int32_t bold = 0;            // 1: weight 700 instead of 400
  int32_t colour1 = 0xFFFFFF;  // 0xRRGGBB
  int32_t colour2 = 0xFFFFFF;  // 0xRRGGBB or kNoSecondColour
  uint8_t gradient = 1;        // 0..8, how the colours spread (GlyphCornerColours)
  uint8_t rotation = 0;        // quarter turns clockwise, 0..3
  uint8_t anti_alias = 1;      // 1: 4 x 4 oversampled glyphs; else 1-bit
  uint8_t write_mode = 0;      // 0 replaces the cell, 1 draws over
};

struct FontSlots {
  std::array<FontSlot, kFontSlotCount> slots{};
  int32_t current = 0;
};

// Makes `n` the current slot. False, and no change, for a number outside
// 0 .. 7.
bool SelectFontSlot(Engine& engine, int32_t n);
FontSlot& CurrentFontSlot(Engine& engine);
const FontSlot& CurrentFontSlot(const Engine& engine);

// The current slot's face becomes `index` when it is below the face count:
// 1, else 0 and no change.
int SelectFontByIndex(Engine& engine, int32_t index);
// The current slot's face becomes the first face named `name` (CP932, byte
// for byte): 1, else 0 and no change.
int SelectFontByName(Engine& engine, std::string_view name);
int32_t CurrentFontIndex(const Engine& engine);
std::string_view CurrentFontName(const Engine& engine);
uint8_t CurrentFontPitchFlag(const Engine& engine);

}  // namespace qv
