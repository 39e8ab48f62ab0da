/*
 * Fills the engine's face list from the host fonts and answers lookups by name or number.
 * EnumerateFonts has to run before the lookups find anything; until then the list is empty and the
 * queries give their fallback values.
 */
#include "cg/text/font_list.h"

#include "base/text_encoding.h"
#include "cg/cg_record.h"
#include "cg/text/font_state.h"
#include "core/engine.h"

namespace qv {
namespace {

const FontList& ListOf(const Engine& engine) { return engine.cg->fonts.list; }

bool InList(const FontList& list, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < list.faces.size();
}

}  // namespace

void EnumerateFonts(Engine& engine) {
  FontState& fonts = engine.cg->fonts;
  if (fonts.enumerated) return;
  // Set before the work, so an enumeration that yields no faces is not tried again.
  fonts.enumerated = true;
  if (fonts.host.enumerate == nullptr) fonts.host = platform::CreateFreeTypeFonts(engine.core.paths.host_program_folder);
  if (fonts.host.enumerate != nullptr) fonts.list.faces = fonts.host.enumerate(fonts.host.context);
  // Every slot starts with the defaults and the default face; slot 0 is
  // current.
  const int32_t face = DefaultFaceIndex(fonts.list);
  for (FontSlot& slot : fonts.slots.slots) {
    slot = FontSlot{};
    slot.face = face;
  }
  fonts.slots.current = 0;
}

int32_t FindFontByName(const FontList& list, std::string_view name) {
  for (size_t i = 0; i < list.faces.size(); ++i) {
    if (list.faces[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t DefaultFaceIndex(const FontList& list) {
  // The order of names outranks the order of the list: if the second name is face 0 and the first
  // is face 5, the result is 5. An empty list also gives 0, a number InList rejects.
  for (std::string_view utf8 : kDefaultFaceNamesUtf8) {
    const int32_t index = FindFontByName(list, BuiltinText(utf8));
    if (index >= 0) return index;
  }
  return 0;
}

int32_t FontCount(const Engine& engine) { return static_cast<int32_t>(ListOf(engine).faces.size()); }

// The view points into the list's own string, so it must not outlive a change of the faces.
std::string_view FontNameAt(const Engine& engine, int32_t index) {
  const FontList& list = ListOf(engine);
  return InList(list, index) ? std::string_view(list.faces[static_cast<size_t>(index)].name) : std::string_view();
}

uint8_t FontScriptFlagAt(const Engine& engine, int32_t index) {
  const FontList& list = ListOf(engine);
  return InList(list, index) ? list.faces[static_cast<size_t>(index)].script_flag : platform::kFaceScriptOther;
}

uint8_t FontPitchFlagAt(const Engine& engine, int32_t index) {
  const FontList& list = ListOf(engine);
  return InList(list, index) ? list.faces[static_cast<size_t>(index)].pitch_flag : platform::kFacePitchVariable;
}

}  // namespace qv
