// The host fonts on FreeType and fontconfig. Faces are sized as the
// original system sizes them: a requested height is the cell height, the
// font's Windows ascent plus descent, not its em square; the cell's top is
// the canvas's top row and the baseline lies the scaled ascent below it.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/text_encoding.h"
#include "platform/fonts/host_fonts.h"
#include "platform/fonts/mono_bitmap.h"

namespace qv::platform {

// A face at one cell height: its own size object, so that fonts of one
// face at several heights do not re-scale the face glyph by glyph.
struct SizedFace {
  FT_Face face = nullptr;
  FT_Size size = nullptr;
  int32_t baseline = 0;  // scaled ascent: the baseline's row in the cell
};

struct RasterFont {
  SizedFace primary;
  // A Japanese face for characters the face lacks, opened at first need.
  SizedFace fallback;
  bool fallback_tried = false;
  int32_t cell_height = 0;
  bool bold = false;
};

namespace {

// The names games ask for, each mapped to the installed font of the same
// pitch and style.
struct FaceAlias {
  const char* name;    // UTF-8
  const char* target;  // fontconfig family
};
constexpr FaceAlias kFaceAliases[] = {
    {"ＭＳ ゴシック", "IPAGothic"},      {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"ＭＳ 明朝", "IPAMincho"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},       {"ＭＳ ＵＩ Gothic", "IPAPGothic"}, {"MS Gothic", "IPAGothic"},
    {"MS PGothic", "IPAPGothic"},         {"MS Mincho", "IPAMincho"},          {"MS PMincho", "IPAPMincho"},
    {"MS UI Gothic", "IPAPGothic"},       {"標準ゴシック", "IPAGothic"},       {"標準明朝", "IPAMincho"},
    {"平成角ゴシック", "IPAGothic"},     {"平成明朝", "IPAMincho"},
};

// fontconfig's configuration is one per process: loaded once, with the
// alias rules, and every game font folder added to it.
std::mutex g_config_mutex;
FcConfig* g_config = nullptr;
std::unordered_set<std::string> g_added_folders;

std::string AliasRules() {
  std::string xml = "<?xml version=\"1.0\"?><fontconfig>";
  for (const FaceAlias& alias : kFaceAliases) {
    xml += "<alias binding=\"same\"><family>";
    xml += alias.name;
    xml += "</family><accept><family>";
    xml += alias.target;
    xml += "</family></accept></alias>";
  }
  xml += "</fontconfig>";
  return xml;
}

bool IsFontFileName(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* ending : {".ttf", ".ttc", ".otf"}) {
    if (name.size() > 4 && name.ends_with(ending)) return true;
  }
  return false;
}

// A game's "fonts" folder is walked here, not by fontconfig, which would
// open whatever it finds (a FIFO blocks start-up for good) and follow links
// to folders (two links to "." branch at every level): only regular files
// are added, links are followed only to files inside the folder, and the
// walk is bounded in depth and count.
constexpr int kFontFolderDepth = 8;
constexpr int kFontFolderEntries = 4096;

void AddFontFolder(FcConfig* config, const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path root = fs::canonical(folder, error);
  if (error) return;
  const std::string inside = root.string() + "/";
  int entries = 0;
  fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
  for (; !error && walk != fs::recursive_directory_iterator() && entries < kFontFolderEntries; walk.increment(error)) {
    const fs::directory_entry& entry = *walk;
    ++entries;
    std::error_code kind_error;
    const fs::file_status own = entry.symlink_status(kind_error);
    if (kind_error) continue;
    if (fs::is_directory(own)) {
      if (walk.depth() + 1 >= kFontFolderDepth) walk.disable_recursion_pending();
      continue;
    }
    fs::path file = entry.path();
    if (fs::is_symlink(own)) {
      file = fs::canonical(file, kind_error);
      if (kind_error || !file.string().starts_with(inside)) continue;
    }
    // Only regular files: a FIFO or a device would block or never end.
    if (!fs::is_regular_file(fs::status(file, kind_error)) || kind_error) continue;
    FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()));
  }
}

// The game's own fonts: its "fonts" folder (matched without regard to
// case, as game data comes from a case-insensitive file system) and the
// font files beside its data. Each folder is added once per process.
void AddGameFonts(FcConfig* config, const std::string& game_folder) {
  if (game_folder.empty() || !g_added_folders.insert(game_folder).second) return;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(game_folder, error)) {
    const std::string name = entry.path().filename().string();
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::error_code kind_error;
    if (lower == "fonts" && entry.is_directory(kind_error)) {
      AddFontFolder(config, entry.path());
    } else if (IsFontFileName(name) && entry.is_regular_file(kind_error)) {
      FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(entry.path().c_str()));
    }
  }
}

FcConfig* ProcessConfig(const std::string& game_folder) {
  std::lock_guard lock(g_config_mutex);
  if (g_config == nullptr) {
    g_config = FcInitLoadConfigAndFonts();
    if (g_config == nullptr) return nullptr;
    // Given back at exit, so that leak checks see only real leaks.
    std::atexit([] {
      FcConfigDestroy(g_config);
      g_config = nullptr;
      FcFini();
    });
    const std::string rules = AliasRules();
    FcConfigParseAndLoadFromMemory(g_config, reinterpret_cast<const FcChar8*>(rules.c_str()), FcFalse);
  }
  AddGameFonts(g_config, game_folder);
  return g_config;
}

struct FreeTypeContext {
  FT_Library library = nullptr;
  FcConfig* config = nullptr;
  // Opened files by path and index, shared by every font of that face.
  std::unordered_map<std::string, FT_Face> faces;
  std::unordered_map<uint16_t, uint32_t> code_points;  // CP932 -> Unicode
};

uint8_t PitchFlagOf(FcPattern* pattern) {
  int spacing = FC_PROPORTIONAL;
  FcPatternGetInteger(pattern, FC_SPACING, 0, &spacing);
  return spacing == FC_MONO || spacing == FC_DUAL || spacing == FC_CHARCELL ? kFacePitchFixed : kFacePitchVariable;
}

bool HasLang(FcPattern* pattern, const char* lang) {
  FcLangSet* langs = nullptr;
  if (FcPatternGetLangSet(pattern, FC_LANG, 0, &langs) != FcResultMatch) return false;
  return FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(lang)) == FcLangEqual;
}

// The family name a Japanese system shows: the Japanese one when the font
// has it, else the first; only names CP932 can hold.
std::optional<std::string> ShownFamilyName(FcPattern* pattern) {
  std::optional<std::string> first;
  for (int i = 0;; ++i) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(pattern, FC_FAMILY, i, &family) != FcResultMatch) break;
    std::optional<std::string> name = Utf8ToCp932(reinterpret_cast<const char*>(family));
    if (!name || name->empty()) continue;
    FcChar8* lang = nullptr;
    if (FcPatternGetString(pattern, FC_FAMILYLANG, i, &lang) == FcResultMatch &&
        std::string_view(reinterpret_cast<const char*>(lang)) == "ja") {
      return name;
    }
    if (!first) first = std::move(name);
  }
  return first;
}

// The font fontconfig picks for the family (UTF-8), or null; the caller
// destroys it.
FcPattern* MatchFamily(FcConfig* config, const char* family, bool bold) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  return match;
}

bool HasFamily(FcPattern* pattern, const char* family) {
  for (int i = 0;; ++i) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(pattern, FC_FAMILY, i, &name) != FcResultMatch) return false;
    if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family)) == 0) return true;
  }
}

std::vector<HostFontFace> EnumerateFaces(void* context) {
  auto& ft = *static_cast<FreeTypeContext*>(context);
  std::vector<HostFontFace> faces;
  std::unordered_set<std::string> listed;  // name + script
  auto add = [&](std::string name, uint8_t script, uint8_t pitch) {
    if (listed.insert(name + static_cast<char>('0' + script)).second) faces.push_back({std::move(name), script, pitch});
  };
  FcPattern* all = FcPatternCreate();
  FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_SPACING, FC_LANG, nullptr);
  FcFontSet* set = FcFontList(ft.config, all, fields);
  FcObjectSetDestroy(fields);
  FcPatternDestroy(all);
  if (set != nullptr) {
    // fontconfig lists in no fixed order: sort by name so runs repeat.
    std::vector<FcPattern*> patterns(set->fonts, set->fonts + set->nfont);
    std::vector<std::pair<std::string, FcPattern*>> named;
    for (FcPattern* pattern : patterns) {
      if (std::optional<std::string> name = ShownFamilyName(pattern)) named.emplace_back(std::move(*name), pattern);
    }
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [name, pattern] : named) {
      const uint8_t pitch = PitchFlagOf(pattern);
      if (HasLang(pattern, "ja")) add(name, kFaceScriptJapanese, pitch);
      if (HasLang(pattern, "en") || !HasLang(pattern, "ja")) add(name, kFaceScriptOther, pitch);
    }
    FcFontSetDestroy(set);
  }
  // The names games ask for, where fontconfig leads them to their font (or
  // the game brought a font of that very name).
  for (const FaceAlias& alias : kFaceAliases) {
    FcPattern* match = MatchFamily(ft.config, alias.name, false);
    if (match == nullptr) continue;
    if (HasFamily(match, alias.target) || HasFamily(match, alias.name)) {
      if (std::optional<std::string> name = Utf8ToCp932(alias.name)) {
        const uint8_t pitch = PitchFlagOf(match);
        add(*name, kFaceScriptJapanese, pitch);
        add(*name, kFaceScriptOther, pitch);
      }
    }
    FcPatternDestroy(match);
  }
  return faces;
}

FT_Face OpenFace(FreeTypeContext& ft, FcPattern* match) {
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) return nullptr;
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  std::string key = reinterpret_cast<const char*>(file);
  key += '\n' + std::to_string(index);
  if (auto found = ft.faces.find(key); found != ft.faces.end()) return found->second;
  FT_Face face = nullptr;
  if (FT_New_Face(ft.library, reinterpret_cast<const char*>(file), index, &face) != 0) return nullptr;
  ft.faces.emplace(std::move(key), face);
  return face;
}

// Windows ascent and descent in font units (the cell), else the
// typographic ones.
std::pair<int32_t, int32_t> CellMetrics(FT_Face face) {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    return {os2->usWinAscent, os2->usWinDescent};
  }
  if (face->ascender - face->descender > 0) return {face->ascender, -face->descender};
  return {face->units_per_EM, 0};
}

// The face scaled so that its ascent plus descent is the cell height.
bool SizeFace(FT_Face face, int32_t cell_height, SizedFace& sized) {
  if (face == nullptr || !FT_IS_SCALABLE(face) || FT_New_Size(face, &sized.size) != 0) return false;
  sized.face = face;
  const auto [ascent, descent] = CellMetrics(face);
  const double em = static_cast<double>(cell_height) * face->units_per_EM / (ascent + descent);
  FT_Activate_Size(sized.size);
  FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_NOMINAL, 0, static_cast<FT_Long>(std::lround(em * 64)), 0, 0};
  if (FT_Request_Size(face, &request) != 0) {
    FT_Done_Size(sized.size);
    sized = {};
    return false;
  }
  sized.baseline = static_cast<int32_t>(std::lround(static_cast<double>(ascent) * cell_height / (ascent + descent)));
  return true;
}

RasterFont* OpenFont(void* context, std::string_view face_name, int32_t cell_height, bool bold) {
  auto& ft = *static_cast<FreeTypeContext*>(context);
  if (cell_height <= 0) return nullptr;
  std::optional<std::string> family = Cp932ToUtf8(face_name);
  if (!family) return nullptr;
  FcPattern* match = MatchFamily(ft.config, family->c_str(), bold);
  if (match == nullptr) return nullptr;
  FT_Face face = OpenFace(ft, match);
  FcPatternDestroy(match);
  auto font = std::make_unique<RasterFont>();
  if (!SizeFace(face, cell_height, font->primary)) return nullptr;
  font->cell_height = cell_height;
  font->bold = bold;
  return font.release();
}

void CloseFont(void*, RasterFont* font) {
  for (SizedFace* sized : {&font->primary, &font->fallback}) {
    if (sized->size != nullptr) FT_Done_Size(sized->size);
  }
  delete font;
}

std::optional<uint32_t> CodePointOf(FreeTypeContext& ft, uint16_t character) {
  if (auto found = ft.code_points.find(character); found != ft.code_points.end()) return found->second;
  std::string bytes;
  if (character > 0xFF) bytes.push_back(static_cast<char>(character >> 8));
  bytes.push_back(static_cast<char>(character & 0xFF));
  std::optional<std::string> utf8 = Cp932ToUtf8(bytes);
  if (!utf8 || utf8->empty()) return std::nullopt;
  const auto* u = reinterpret_cast<const uint8_t*>(utf8->data());
  uint32_t code = 0;
  const size_t length = utf8->size();
  if (u[0] < 0x80) code = u[0];
  else if (length >= 2 && u[0] < 0xE0) code = (u[0] & 0x1Fu) << 6 | (u[1] & 0x3Fu);
  else if (length >= 3 && u[0] < 0xF0) code = (u[0] & 0x0Fu) << 12 | (u[1] & 0x3Fu) << 6 | (u[2] & 0x3Fu);
  else return std::nullopt;
  ft.code_points.emplace(character, code);
  return code;
}

// The face that has the character: the font's own, else a Japanese one.
std::pair<const SizedFace*, FT_UInt> FaceFor(FreeTypeContext& ft, RasterFont& font, uint32_t code) {
  if (FT_UInt index = FT_Get_Char_Index(font.primary.face, code); index != 0) return {&font.primary, index};
  if (!font.fallback_tried) {
    font.fallback_tried = true;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(":lang=ja"));
    FcPatternAddInteger(pattern, FC_WEIGHT, font.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcConfigSubstitute(ft.config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(ft.config, pattern, &result)) {
      SizeFace(OpenFace(ft, match), font.cell_height, font.fallback);
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  if (font.fallback.face != nullptr) {
    if (FT_UInt index = FT_Get_Char_Index(font.fallback.face, code); index != 0) return {&font.fallback, index};
  }
  return {&font.primary, 0};
}

void DrawGlyph(void* context, RasterFont* font, uint16_t character, const GlyphCanvas& canvas) {
  auto& ft = *static_cast<FreeTypeContext*>(context);
  if (font == nullptr || canvas.bits == nullptr || canvas.size <= 0) return;
  const std::optional<uint32_t> code = CodePointOf(ft, character);
  if (!code) return;
  const auto [sized, index] = FaceFor(ft, *font, *code);
  FT_Face face = sized->face;
  FT_Activate_Size(sized->size);
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0) return;
  // Faces without a bold weight are made bold as the system does it.
  if (font->bold && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0) FT_GlyphSlot_Embolden(face->glyph);
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) return;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return;
  const MonoBitmap mono{bitmap.buffer, bitmap.pitch, static_cast<int32_t>(bitmap.width), static_cast<int32_t>(bitmap.rows)};
  InkMonoBitmap(mono, face->glyph->bitmap_left, sized->baseline - face->glyph->bitmap_top, canvas);
}

void Destroy(void* context) {
  auto* ft = static_cast<FreeTypeContext*>(context);
  for (auto& [key, face] : ft->faces) FT_Done_Face(face);
  if (ft->library != nullptr) FT_Done_FreeType(ft->library);
  delete ft;
}

}  // namespace

HostFonts CreateFreeTypeFonts(const std::string& game_folder) {
  FcConfig* config = ProcessConfig(game_folder);
  if (config == nullptr) return {};
  auto context = std::make_unique<FreeTypeContext>();
  if (FT_Init_FreeType(&context->library) != 0) return {};
  context->config = config;
  HostFonts fonts;
  fonts.context = context.release();
  fonts.enumerate = EnumerateFaces;
  fonts.open_font = OpenFont;
  fonts.draw_glyph = DrawGlyph;
  fonts.close_font = CloseFont;
  fonts.destroy = Destroy;
  return fonts;
}

void DestroyHostFonts(HostFonts& fonts) {
  if (fonts.destroy != nullptr) fonts.destroy(fonts.context);
  fonts = {};
}

}  // namespace qv::platform
