/*
 * Selects the current font slot and changes or reads that slot's face. SelectFontSlot enforces the
 * range 0 to 7, which CurrentFontSlot relies on when it indexes the array without a check.
 */
#include "cg/text/font_slots.h"

#include "cg/cg_record.h"
#include "cg/text/font_list.h"
#include "cg/text/font_state.h"
#include "core/engine.h"

namespace qv {

bool SelectFontSlot(Engine& engine, int32_t n) {
  if (n < 0 || n >= kFontSlotCount) return false;
  engine.cg->fonts.slots.current = n;
  return true;
}

FontSlot& CurrentFontSlot(Engine& engine) {
  FontSlots& slots = engine.cg->fonts.slots;
  return slots.slots[static_cast<size_t>(slots.current)];
}

const FontSlot& CurrentFontSlot(const Engine& engine) {
  const FontSlots& slots = engine.cg->fonts.slots;
  return slots.slots[static_cast<size_t>(slots.current)];
}

int SelectFontByIndex(Engine& engine, int32_t index) {
  // With an empty list even index 0 fails, although a fresh slot already holds face 0.
  if (index < 0 || index >= FontCount(engine)) return 0;
  CurrentFontSlot(engine).face = index;
  return 1;
}

int SelectFontByName(Engine& engine, std::string_view name) {
  // When several faces share a name, the lowest index wins; -1 leaves the slot's face unchanged.
  const int32_t index = FindFontByName(engine.cg->fonts.list, name);
  if (index < 0) return 0;
  CurrentFontSlot(engine).face = index;
  return 1;
}

int32_t CurrentFontIndex(const Engine& engine) { return CurrentFontSlot(engine).face; }

std::string_view CurrentFontName(const Engine& engine) { return FontNameAt(engine, CurrentFontIndex(engine)); }

uint8_t CurrentFontPitchFlag(const Engine& engine) { return FontPitchFlagAt(engine, CurrentFontIndex(engine)); }

}  // namespace qv
