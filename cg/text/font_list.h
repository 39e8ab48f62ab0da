// The list of installed font faces, built once at start-up, and the default
// face every font slot starts with. Face numbers here count from 0; the
// script's font numbers count from 1.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/fonts/host_fonts.h"

namespace qv {

struct Engine;

using FontFace = platform::HostFontFace;

struct FontList {
  std::vector<FontFace> faces;
};

// The faces the default is chosen from, first installed one wins.
inline constexpr std::string_view kDefaultFaceNamesUtf8[] = {"ＭＳ ゴシック", "標準ゴシック", "ＭＳ Ｐゴシック",
                                                             "ＭＳ 明朝", "標準明朝"};

// Builds the face list from the engine's host fonts (FreeType and
// fontconfig unless a test put others in `engine.cg->fonts.host`, with the
// game's "fonts" folder and its program folder searched too), gives every
// slot the default face and its defaults, makes the glyph tables and the
// glyph slots. Once per engine; later calls do nothing.
void EnumerateFonts(Engine& engine);

// The first face of `list` whose name equals `name` byte for byte; -1 when
// there is none.
int32_t FindFontByName(const FontList& list, std::string_view name);
// The default face: the first of kDefaultFaceNamesUtf8 that is listed, else
// face 0.
int32_t DefaultFaceIndex(const FontList& list);

int32_t FontCount(const Engine& engine);
// The face's name (CP932), empty for a number outside the list.
std::string_view FontNameAt(const Engine& engine, int32_t index);
// 0 for Japanese, 1 for other scripts; 1 for a number outside the list.
uint8_t FontScriptFlagAt(const Engine& engine, int32_t index);
// 1 variable pitch, 0 fixed, 0xFF other; 1 outside the list.
uint8_t FontPitchFlagAt(const Engine& engine, int32_t index);

}  // namespace qv
