/*
 * Performs the font-slot and text rows of the operation table and passes control on through
 * `perform_next`. The rows communicate through the engine's current font slot: the slot row sets
 * it, DrawTextLine reads it, and the row without an operation puts it back to 0.
 */
#include "cg/text/cg_text_rows.h"

#include "base/sjis.h"
#include "cg/cg_edit_rows.h"
#include "cg/text/font_slots.h"
#include "cg/text/glyph_drawing.h"
#include "core/engine.h"
#include "script/command_args.h"

namespace qv {
namespace {

inline constexpr int kFontSlotKeyword = 63;

// The first row after `row` that the instruction gives; the row without an
// operation keyword when none is.
const EditRow& NextGivenRow(const Engine& engine, const EditRow& row) {
  const auto rows = CgEditRows();
  // The index comes from the row's address, so `row` must be an element of this table and not a
  // copy.
  for (size_t i = static_cast<size_t>(&row - rows.data()) + 1; i < rows.size(); ++i) {
    if (rows[i].operation == EditOperation::kNoOperation || HasArg(engine, rows[i].keyword)) return rows[i];
  }
  return rows.back();
}

}  // namespace

int64_t DrawTextLine(Engine& engine, ObjectNode* cg, std::string_view text, int64_t x, int64_t y, int32_t edge) {
  int64_t pen = x;
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = SjisCharLength(text, pos);
    const GlyphStyle style = GlyphStyleOf(CurrentFontSlot(engine));
    // The pen advances even when a glyph does not fit and is not drawn. The loop needs a character
    // length of at least 1 to end.
    pen += DrawTextIntoCg(engine, text.substr(pos, length), style, edge, pen, y, cg);
    pos += length;
  }
  return pen;
}

int PerformTextRows(Engine& engine, const TextRowsRun& run, const EditRow& row,
                    const std::function<int(const EditRow&)>& perform_next) {
  switch (row.operation) {
    case EditOperation::kFontSlot: {
      // A missing argument selects slot 0, unlike a number out of range.
      const ArgSlot* slot = FindArg(engine, kFontSlotKeyword);
      // A number outside the eight slots keeps the current one.
      SelectFontSlot(engine, slot != nullptr ? static_cast<int32_t>(slot->value) : 0);
      break;
    }
    case EditOperation::kText:
      DrawTextLine(engine, run.source, ArgText(engine, kEditText), run.left, run.top, run.edge);
      break;
    case EditOperation::kNoOperation:
      SelectFontSlot(engine, 0);
      return 0;
    default:
      return perform_next(row);
  }
  return perform_next(NextGivenRow(engine, row));
}

}  // namespace qv
