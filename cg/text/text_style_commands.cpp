#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/sjis.h"
#include "cg/cg_record.h"
#include "cg/text/font_list.h"
#include "cg/text/font_slots.h"
#include "cg/text/font_state.h"
#include "cg/text/glyph_drawing.h"
#include "cg/text/text_commands.h"
#include "core/engine.h"
#include "core/messages.h"
#include "script/command_args.h"
#include "script/command_slots.h"
#include "script/command_table.h"
#include "script/script_state.h"
#include "script/text_style.h"
#include "script/variables.h"

namespace qv {
namespace {

constexpr int64_t kMaxColour = 0xFFFFFF;

std::string_view KeywordName(const Engine& engine, int command, int keyword) {
  const KeywordInfo* info = FindKeyword(engine.script->commands, command, keyword);
  return info != nullptr ? std::string_view(info->name) : std::string_view();
}

// A script's font number (from 1) against the face list: 101010 below 1,
// 101240 above the face count; false after the report.
bool CheckFontNumber(Engine& engine, int command, int keyword, int64_t number) {
  const std::string_view command_name = CommandName(engine.script->commands, command);
  const std::string_view keyword_name = KeywordName(engine, command, keyword);
  if (number < 1) {
    ShowScriptErrorF(engine, kArgBelowMinimumMessage, StopRun::kYes, command_name, keyword_name, number, int64_t{1});
    return false;
  }
  const int64_t count = FontCount(engine);
  if (number > count) {
    ShowScriptErrorF(engine, kArgAboveCountMessage, StopRun::kYes, command_name, keyword_name, number, count);
    return false;
  }
  return true;
}

// Keyword `keyword`'s operator applied to `value` within [min, max] (a
// plain set gives the value as it is); `value` itself when the keyword is
// absent.
int64_t StyleKeywordResult(const Engine& engine, int keyword, int64_t value, int64_t min, int64_t max) {
  const ArgSlot* arg = FindArg(engine, keyword);
  return arg != nullptr ? ApplyAssignOpClamped(arg->descriptor.assign_op, value, arg->value, min, max) : value;
}
template <typename Field>
void ApplyStyleKeyword(const Engine& engine, int keyword, Field& field, int64_t min, int64_t max) {
  field = static_cast<Field>(StyleKeywordResult(engine, keyword, int64_t{field}, min, max));
}

// The cell sizes the glyph canvas and the blits hold: 2 to 256 each, and a
// height of at least a hundredth of the width (the blits step through the
// canvas by 100 * height / size, and interpolate over size - 1 and
// height - 1). Held before narrowing, so a huge value is the largest cell.
void SetCellSize(const Engine& engine, FontSlot& slot) {
  const int64_t size = StyleKeywordResult(engine, 9, slot.size, 0, kMaxGlyphSize);
  const int64_t height = StyleKeywordResult(engine, 10, slot.height, 0, kMaxGlyphSize);
  slot.size = static_cast<int32_t>(std::clamp<int64_t>(size, kMinGlyphSize, kMaxGlyphSize));
  slot.height = static_cast<int32_t>(
      std::clamp<int64_t>(height, std::max(kMinGlyphSize, (slot.size + 99) / 100), kMaxGlyphSize));
}

// Copies the fields of slot 0 that the command gave into the text style;
// the others keep the style's own values (its second colour starts as -1
// where the slot's starts white).
void MirrorGivenFields(const Engine& engine, const FontSlot& slot, TextStyle& style) {
  if (HasArg(engine, 3)) style.anti_alias = slot.anti_alias;
  if (HasArg(engine, 4)) style.colour = slot.colour1;
  if (HasArg(engine, 5)) style.second_colour = slot.colour2;
  if (HasArg(engine, 6)) style.gradient = slot.gradient;
  if (HasArg(engine, 7)) style.rotation = slot.rotation;
  if (HasArg(engine, 8)) style.write_mode = slot.write_mode;
  // A new size can raise the height with it.
  if (HasArg(engine, 9)) style.size = slot.size;
  if (HasArg(engine, 9) || HasArg(engine, 10)) style.height = slot.height;
  if (HasArg(engine, 11)) style.bold = static_cast<uint8_t>(slot.bold);
}

// The first character of a text: a lead byte with its trail byte, or one
// byte.
std::string_view FirstCharacter(std::string_view text) {
  if (text.empty()) return text;
  const bool double_byte = IsSjisLeadByte(static_cast<uint8_t>(text[0])) && text.size() >= 2;
  return text.substr(0, double_byte ? 2 : 1);
}

}  // namespace

int CmdTextStyleSet(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandTextStyleSet) != 0) return kFailed;
  FontSlots& slots = engine.cg->fonts.slots;
  if (const ArgSlot* slot_arg = FindArg(engine, 0); slot_arg != nullptr) {
    // Eight slots exist; another number would change whichever slot is
    // current, so it is refused.
    if (!SelectFontSlot(engine, static_cast<int32_t>(std::clamp<int64_t>(slot_arg->value, -1, kFontSlotCount)))) {
      ShowScriptErrorF(engine, kArgOutOfRangeMessage, StopRun::kYes,
                       CommandName(engine.script->commands, kCommandTextStyleSet),
                       KeywordName(engine, kCommandTextStyleSet, 0), slot_arg->value, int64_t{0},
                       int64_t{kFontSlotCount - 1});
      return kFailed;
    }
  }
  if (HasArg(engine, 1)) {
    const int64_t number = ArgValue(engine, 1);
    if (!CheckFontNumber(engine, kCommandTextStyleSet, 1, number)) return kFailed;
    SelectFontByIndex(engine, static_cast<int32_t>(number - 1));
  }
  if (HasArg(engine, 2)) SelectFontByName(engine, ArgText(engine, 2));

  FontSlot& slot = CurrentFontSlot(engine);
  if (HasArg(engine, 3)) slot.anti_alias = static_cast<uint8_t>(ArgValue(engine, 3));
  ApplyStyleKeyword(engine, 4, slot.colour1, 0, kMaxColour);
  ApplyStyleKeyword(engine, 5, slot.colour2, 0, kMaxColour);
  ApplyStyleKeyword(engine, 6, slot.gradient, 0, 8);
  ApplyStyleKeyword(engine, 7, slot.rotation, 0, 8);
  ApplyStyleKeyword(engine, 8, slot.write_mode, 0, 1);
  SetCellSize(engine, slot);
  ApplyStyleKeyword(engine, 11, slot.bold, 0, 1);
  if (slots.current == 0) MirrorGivenFields(engine, slot, engine.script->text_style);
  slots.current = 0;
  return kNextInstruction;
}

int CmdTextStyleQuery(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandTextStyleQuery) != 0) return kFailed;
  const ArgSlot* result = FindArg(engine, 18);
  const auto target_exists = [&] {
    const VariableRecord* record = result != nullptr ? FindVariable(engine, result->variable.variable) : nullptr;
    return record != nullptr && HasElement(*record, result->variable.element);
  };
  const auto number = [&](int64_t value) {
    if (!target_exists()) return kNextInstruction;
    const int written = WriteNumberElement(engine, result->variable.variable, result->variable.element, value);
    return written != 0 ? kFailed : kNextInstruction;
  };
  const auto text = [&](std::string_view value) {
    if (!target_exists()) return kNextInstruction;
    const int written = WriteStringElement(engine, result->variable.variable, result->variable.element, value);
    return written != 0 ? kFailed : kNextInstruction;
  };
  const TextStyle& style = engine.script->text_style;
  const auto measured = [&] {
    // Without a text there is no character to measure: 0 x 0.
    const std::string_view character = FirstCharacter(ArgText(engine, 17));
    if (character.empty()) return GlyphExtent{};
    return MeasureGlyph(engine, character, style.size, style.height, style.bold, style.anti_alias);
  };
  // The font number the face questions name: keyword 0, else the current
  // slot's face.
  const auto font_number = [&] { return HasArg(engine, 0) ? ArgValue(engine, 0) : CurrentFontIndex(engine) + 1; };

  if (HasArg(engine, 2)) return number(style.anti_alias);
  if (HasArg(engine, 3)) return number(style.colour);
  if (HasArg(engine, 4)) return number(style.second_colour);
  if (HasArg(engine, 5)) return number(style.gradient);
  if (HasArg(engine, 6)) return number(style.rotation);
  if (HasArg(engine, 7)) return number(style.write_mode);
  if (HasArg(engine, 8)) return number(style.size);
  if (HasArg(engine, 9)) return number(style.height);
  if (HasArg(engine, 10)) return number(style.bold);
  if (HasArg(engine, 11) && ArgValue(engine, 11) == 1) return number(FontCount(engine));
  if (HasArg(engine, 12)) return number(0);
  if (HasArg(engine, 14)) return number(measured().width);
  if (HasArg(engine, 15)) return number(measured().height);
  for (const int keyword : {1, 13}) {
    if (!HasArg(engine, keyword) || ArgValue(engine, keyword) != 1) continue;
    const int64_t n = font_number();
    if (!CheckFontNumber(engine, kCommandTextStyleQuery, 0, n)) return kFailed;
    const auto face = static_cast<int32_t>(n - 1);
    return keyword == 1 ? text(FontNameAt(engine, face)) : number(FontScriptFlagAt(engine, face));
  }
  return number(0);
}

void InstallTextCommands(CommandHandlerTable& handlers) {
  handlers[kCommandTextStyleSet] = CmdTextStyleSet;
  handlers[kCommandTextStyleQuery] = CmdTextStyleQuery;
  handlers[kCommandTextEnd] = CmdTextEnd;
}

}  // namespace qv
