// Host fonts for tests that must not depend on the fonts a machine has:
// three faces (proportional, the fixed-pitch default face, and one of the
// other pitch) whose glyphs are solid blocks, so that measures follow from
// the cell alone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_encoding.h"
#include "platform/fonts/host_fonts.h"

namespace qv::test {

inline constexpr int32_t kFakeFaceCount = 3;
// "ＭＳ ゴシック", the first face the slots choose by default.
inline constexpr int32_t kFakeDefaultFace = 1;

namespace fake_fonts {

struct OpenedFont {
  int32_t cell_height = 0;
};

inline std::vector<platform::HostFontFace> Enumerate(void*) {
  return {{"Fake Proportional", platform::kFaceScriptOther, platform::kFacePitchVariable},
          {Utf8ToCp932("ＭＳ ゴシック").value(), platform::kFaceScriptJapanese, platform::kFacePitchFixed},
          {"Fake Odd", platform::kFaceScriptOther, platform::kFacePitchOther}};
}

inline platform::RasterFont* Open(void*, std::string_view, int32_t cell_height, bool) {
  return reinterpret_cast<platform::RasterFont*>(new OpenedFont{cell_height});
}

// A block half the cell wide for a byte, the whole cell for a double-byte
// character, from the top of the cell to its bottom.
inline void Draw(void*, platform::RasterFont* font, uint16_t character, const platform::GlyphCanvas& canvas) {
  const int32_t cell = reinterpret_cast<OpenedFont*>(font)->cell_height;
  const int32_t width = std::min(character > 0xFF ? cell : cell / 2, canvas.size);
  const int32_t height = std::min(cell, canvas.size);
  const int32_t row_bytes = canvas.size / 8;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      canvas.bits[y * row_bytes + x / 8] &= static_cast<uint8_t>(~(0x80u >> (x % 8)));
    }
  }
}

inline void Close(void*, platform::RasterFont* font) { delete reinterpret_cast<OpenedFont*>(font); }

}  // namespace fake_fonts

inline platform::HostFonts FakeHostFonts() {
  platform::HostFonts fonts;
  fonts.enumerate = fake_fonts::Enumerate;
  fonts.open_font = fake_fonts::Open;
  fonts.draw_glyph = fake_fonts::Draw;
  fonts.close_font = fake_fonts::Close;
  fonts.destroy = [](void*) {};
  return fonts;
}

}  // namespace qv::test
