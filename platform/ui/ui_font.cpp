/*
 * Finds a Japanese font through fontconfig, loads it with FreeType, and measures and draws UTF-8
 * text into B, G, R, A pixels. Width and Draw decode with the same NextCodePoint and share one
 * cache of advances. All glyph loads go through a single FreeType face, whose glyph slot holds
 * just the last one loaded. FillUiRect needs no font and clips to the pixel area by itself.
 */
#include "platform/ui/ui_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <string>
#include <unordered_map>

namespace qv::platform {

// Owns both FreeType handles. Either may still be null when Open gives up halfway, and the
// destructor then releases what exists.
struct UiFont::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // Each character's advance once loaded: a long text is measured and
  // scrolled through on every redraw.
  std::unordered_map<uint32_t, int> advances;

  int Advance(uint32_t code) {
    if (const auto known = advances.find(code); known != advances.end()) return known->second;
    // FreeType counts advances in 64ths of a pixel. A character that fails to load is remembered
    // with advance 0, so it is not tried again.
    const int advance = FT_Load_Char(face, code, FT_LOAD_DEFAULT) == 0 ? static_cast<int>(face->glyph->advance.x >> 6)
                                                                        : 0;
    advances.emplace(code, advance);
    return advance;
  }
  ~Face() {
    // The face goes first, because it belongs to the library.
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

namespace {

// The file of the best Japanese proportional Gothic fontconfig knows.
std::string FindJapaneseGothic(int* index) {
  std::string path;
  // A configuration of its own, given back at once, so that leak checks see
  // nothing of it.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return path;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("IPAPGothic,sans-serif:lang=ja"));
  if (pattern != nullptr) {
    // Fontconfig expects both substitutions before a match; they fill in the configured aliases
    // and default values.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
        // Copied here because the string belongs to `match`, which is destroyed below. If the
        // pattern has no index, the caller's 0 stays.
        path = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, index);
      }
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  FcConfigDestroy(config);
  return path;
}

}  // namespace

// Needs `at` inside the text and moves it by at least one byte, so loops over a text end even on
// malformed input.
uint32_t NextCodePoint(std::string_view utf8, size_t& at) {
  const auto lead = static_cast<unsigned char>(utf8[at++]);
  if (lead < 0x80) return lead;
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  // Keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 further bytes. E3 81 82 gives 3,
  // then 0xC1, then 0x3042.
  uint32_t code = lead & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    // The byte that breaks a sequence is not consumed; the next call reads it as a new lead.
    if (at >= utf8.size() || (static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80) return 0xFFFD;
    code = code << 6 | (static_cast<unsigned char>(utf8[at++]) & 0x3F);
  }
  return code;
}

void FillUiRect(UiPixels& pixels, int x, int y, int width, int height, uint32_t rgb) {
  // Clipped to the pixels on every side, so a rectangle partly outside is cut and an empty or
  // negative size paints nothing.
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(pixels.width, x + width), y1 = std::min(pixels.height, y + height);
  for (int py = y0; py < y1; ++py) {
    uint8_t* pixel = pixels.bgra + static_cast<size_t>(py) * pixels.pitch + static_cast<size_t>(x0) * 4;
    for (int px = x0; px < x1; ++px, pixel += 4) {
      pixel[0] = static_cast<uint8_t>(rgb);
      pixel[1] = static_cast<uint8_t>(rgb >> 8);
      pixel[2] = static_cast<uint8_t>(rgb >> 16);
      pixel[3] = 255;
    }
  }
}

std::unique_ptr<UiFont> UiFont::Open(int pixel_height) {
  auto face = std::make_unique<Face>();
  if (FT_Init_FreeType(&face->library) != 0) return nullptr;
  int index = 0;
  const std::string path = FindJapaneseGothic(&index);
  if (path.empty() || FT_New_Face(face->library, path.c_str(), index, &face->face) != 0) return nullptr;
  if (FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(pixel_height)) != 0) return nullptr;
  const FT_Size_Metrics& metrics = face->face->size->metrics;
  // Also in 64ths, rounded up; the descender is negative, so subtracting it adds. 928 and -208
  // make 1136, or 17.75 pixels, hence 18.
  const int line = static_cast<int>((metrics.ascender - metrics.descender + 63) >> 6);
  return std::unique_ptr<UiFont>(new UiFont(std::move(face), std::max(line, pixel_height) + 2));
}

UiFont::UiFont(std::unique_ptr<Face> face, int line_height) : face_(std::move(face)), line_height_(line_height) {}
// Defined here, where Face is complete, as deleting it through the unique_ptr requires.
UiFont::~UiFont() = default;

int UiFont::Width(std::string_view utf8) {
  int width = 0;
  for (size_t at = 0; at < utf8.size();) width += face_->Advance(NextCodePoint(utf8, at));
  return width;
}

void UiFont::Draw(UiPixels& pixels, const UiClip& clip, int x, int y, std::string_view utf8, uint32_t rgb,
                  size_t underline_at) {
  // The clip is cut down to the pixel area; every write below is tested against these four bounds.
  const int x0 = std::max(0, clip.x), y0 = std::max(0, clip.y);
  const int x1 = std::min(pixels.width, clip.x + clip.width), y1 = std::min(pixels.height, clip.y + clip.height);
  const int ascent = static_cast<int>(face_->face->size->metrics.ascender >> 6);
  const uint8_t ink[3] = {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb >> 16)};
  // A glyph's picture may reach beyond its advance by less than a line.
  const int overhang = line_height_;
  int pen = x;
  for (size_t at = 0; at < utf8.size();) {
    const size_t start = at;
    const uint32_t code = NextCodePoint(utf8, at);
    // Only the glyphs that can reach the clip are drawn; the pen moves on
    // by the known advance past those before it and stops after it.
    if (pen - overhang >= x1) break;
    // Must precede the rendering load below: an advance not yet known is loaded into the same
    // glyph slot and would replace the picture.
    const int known_advance = face_->Advance(code);
    if (pen + known_advance + overhang <= x0) {
      pen += known_advance;
      continue;
    }
    if (FT_Load_Char(face_->face, code, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot glyph = face_->face->glyph;
    const FT_Bitmap& bitmap = glyph->bitmap;
    const int left = pen + glyph->bitmap_left;
    // The baseline lies at y + 1 + ascent, and bitmap_top counts upwards from it.
    const int top = y + 1 + ascent - glyph->bitmap_top;
    for (int row = 0; row < static_cast<int>(bitmap.rows); ++row) {
      const int py = top + row;
      if (py < y0 || py >= y1) continue;
      for (int column = 0; column < static_cast<int>(bitmap.width); ++column) {
        const int px = left + column;
        if (px < x0 || px >= x1) continue;
        const int cover = bitmap.buffer[row * bitmap.pitch + column];
        if (cover == 0) continue;
        uint8_t* pixel = pixels.bgra + static_cast<size_t>(py) * pixels.pitch + static_cast<size_t>(px) * 4;
        for (int channel = 0; channel < 3; ++channel) {
          // Mixes by coverage with rounding: black ink at cover 128 over 242 gives (242 * 127 +
          // 127) / 255 = 121. The fourth byte is left as it was.
          pixel[channel] = static_cast<uint8_t>((ink[channel] * cover + pixel[channel] * (255 - cover) + 127) / 255);
        }
      }
    }
    const int advance = static_cast<int>(glyph->advance.x >> 6);
    // Compares byte offsets, the unit ShownCaption reports its mark in; npos matches no character,
    // so nothing is underlined.
    if (start == underline_at) {
      const int py = y + ascent + 3;
      for (int px = std::max(pen, x0); py >= y0 && py < y1 && px < std::min(pen + advance, x1); ++px) {
        uint8_t* pixel = pixels.bgra + static_cast<size_t>(py) * pixels.pitch + static_cast<size_t>(px) * 4;
        std::copy(ink, ink + 3, pixel);
      }
    }
    pen += advance;
  }
}

}  // namespace qv::platform
