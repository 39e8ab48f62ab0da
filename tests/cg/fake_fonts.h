// Host fonts for tests: three faces (fixed, variable and the odd pitch) and
// a rasterizer that draws a box of ink per character, or whatever the test
// gives it, counting the fonts it makes and the glyphs it draws.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "platform/fonts/host_fonts.h"

namespace qv::test {

struct FakeFonts {
  struct Font {
    std::string face;
    int32_t cell_height = 0;
    bool bold = false;
  };
  // Draws one character of a font of this cell height into the canvas.
  using Drawer = std::function<void(uint16_t character, const Font& font, const platform::GlyphCanvas& canvas)>;

  std::vector<platform::HostFontFace> faces;
  Drawer drawer;
  int opened = 0, closed = 0, drawn = 0;
  std::vector<std::string> refused;  // face names open_font fails for
  Font last_font;

  static void Ink(const platform::GlyphCanvas& canvas, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= canvas.size || y >= canvas.size) return;
    uint8_t& byte = canvas.bits[static_cast<size_t>(y) * static_cast<size_t>(canvas.size / 8) + static_cast<size_t>(x / 8)];
    byte = static_cast<uint8_t>(byte & ~(0x80 >> (x & 7)));
  }
  static void InkBox(const platform::GlyphCanvas& canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y) {
      for (int32_t x = x0; x < x1; ++x) Ink(canvas, x, y);
    }
  }
  // A box one pixel in from the cell: half the cell height wide for a
  // one-byte character, as wide as high for a double-byte one; a space
  // has no ink.
  static void BoxGlyph(uint16_t character, const Font& font, const platform::GlyphCanvas& canvas) {
    if (character == ' ') return;
    const int32_t width = character > 0xFF ? font.cell_height : font.cell_height / 2;
    InkBox(canvas, 1, 1, width - 1, font.cell_height - 1);
  }

  // The table, owning a new FakeFonts; `*out` points at it for the test.
  static platform::HostFonts Make(FakeFonts** out) {
    auto* fake = new FakeFonts;
    fake->faces = {{BuiltinText("ＭＳ ゴシック"), platform::kFaceScriptJapanese, platform::kFacePitchFixed},
                   {"Variable Sans", platform::kFaceScriptOther, platform::kFacePitchVariable},
                   {"Odd Pitch", platform::kFaceScriptOther, platform::kFacePitchOther}};
    fake->drawer = BoxGlyph;
    *out = fake;
    platform::HostFonts table;
    table.context = fake;
    table.enumerate = [](void* context) { return static_cast<FakeFonts*>(context)->faces; };
    table.open_font = [](void* context, std::string_view face, int32_t cell_height, bool bold) {
      auto* self = static_cast<FakeFonts*>(context);
      for (const std::string& name : self->refused) {
        if (name == face) return static_cast<platform::RasterFont*>(nullptr);
      }
      ++self->opened;
      self->last_font = {std::string(face), cell_height, bold};
      return reinterpret_cast<platform::RasterFont*>(new Font{std::string(face), cell_height, bold});
    };
    table.draw_glyph = [](void* context, platform::RasterFont* font, uint16_t character,
                          const platform::GlyphCanvas& canvas) {
      auto* self = static_cast<FakeFonts*>(context);
      ++self->drawn;
      self->drawer(character, *reinterpret_cast<Font*>(font), canvas);
    };
    table.close_font = [](void* context, platform::RasterFont* font) {
      ++static_cast<FakeFonts*>(context)->closed;
      delete reinterpret_cast<Font*>(font);
    };
    table.destroy = [](void* context) { delete static_cast<FakeFonts*>(context); };
    return table;
  }
};

}  // namespace qv::test
