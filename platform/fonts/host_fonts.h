// The host's fonts, standing in for the system font service the engine was
// written against: the list of installed faces and a rasterizer that draws
// one character into a 1-bit glyph canvas. The engine reaches both through
// this table of functions, so that tests can put a fake in its place; the
// real one (CreateFreeTypeFonts) is FreeType with fontconfig and is the
// same on every platform back end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// Script flag of a listed face.
inline constexpr uint8_t kFaceScriptJapanese = 0;
inline constexpr uint8_t kFaceScriptOther = 1;
// Pitch flag of a listed face.
inline constexpr uint8_t kFacePitchFixed = 0;
inline constexpr uint8_t kFacePitchVariable = 1;
inline constexpr uint8_t kFacePitchOther = 0xFF;

struct HostFontFace {
  std::string name;  // CP932
  uint8_t script_flag = kFaceScriptJapanese;
  uint8_t pitch_flag = kFacePitchVariable;
};

// An opened font of one face, cell height and weight; owned by the table.
struct RasterFont;

// The glyph canvas: n x n pixels, 1 bit each, rows of n / 8 bytes, the most
// significant bit leftmost; 1 is background, 0 is ink.
struct GlyphCanvas {
  uint8_t* bits = nullptr;
  int32_t size = 0;  // n, a multiple of 8
};

struct HostFonts {
  void* context = nullptr;
  // The installed faces in enumeration order; a face usable for Japanese
  // and for other scripts is listed once per script.
  std::vector<HostFontFace> (*enumerate)(void* context) = nullptr;
  // A font of the named face (CP932) whose cell height, ascent plus
  // descent, is `cell_height` pixels; weight 700 when bold, else 400.
  // Null when the face cannot be made.
  RasterFont* (*open_font)(void* context, std::string_view face, int32_t cell_height, bool bold) = nullptr;
  // Draws the character (one CP932 byte, or lead byte << 8 | trail byte)
  // with the cell's top-left corner at the canvas's (0, 0), clearing ink
  // bits; the canvas is not filled first. Ink past the canvas is cut off.
  void (*draw_glyph)(void* context, RasterFont* font, uint16_t character, const GlyphCanvas& canvas) = nullptr;
  void (*close_font)(void* context, RasterFont* font) = nullptr;
  // Frees the context.
  void (*destroy)(void* context) = nullptr;
};

// FreeType and fontconfig. The faces games ask for by their Japanese names
// ("ＭＳ ゴシック", "ＭＳ 明朝", their proportional forms and relatives) are
// listed too when fontconfig maps them to an installed font (the IPA
// fonts). The fonts a game ships are added to the process's font
// configuration first: its "fonts" folder (any case) and the font files
// (.ttf, .ttc, .otf) lying in `game_folder` itself (a host path; empty for
// none). A table with no functions when FreeType cannot start.
HostFonts CreateFreeTypeFonts(const std::string& game_folder);

// Frees the table's context and empties it.
void DestroyHostFonts(HostFonts& fonts);

}  // namespace qv::platform
