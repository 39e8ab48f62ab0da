// Command 2's text rows: the font-slot keyword selects a slot and the text
// keyword draws a text into the source CG, each then going on down the
// operation table; a command that reaches no later operation selects slot
// 0 again.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace qv {

struct Engine;
struct EditRow;
struct ObjectNode;

struct TextRowsRun {
  ObjectNode* source = nullptr;
  int32_t left = 0;  // the rectangle's (clamped) left: the pen's start
  int32_t top = 0;   // every character's top
  int32_t edge = 0;  // p1's low 32 bits
};

// Performs `row` (the font-slot row or the text row), then hands the next
// row the instruction gives to `perform_next`, which checks and performs
// it; its result is the result. The row without an operation selects slot 0
// and gives 0.
int PerformTextRows(Engine& engine, const TextRowsRun& run, const EditRow& row,
                    const std::function<int(const EditRow&)>& perform_next);

// The text keyword on its own: draws `text` (CP932) character by character
// with the current slot, the pen moving by each advance. The pen's end.
int64_t DrawTextLine(Engine& engine, ObjectNode* cg, std::string_view text, int64_t x, int64_t y, int32_t edge);

}  // namespace qv
