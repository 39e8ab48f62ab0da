// The operations of CGEDIT (command 2) as a table of rows: which keyword
// selects each one, the checks it makes before it runs and the effect code
// or mode it hands on. The first row whose keyword the instruction gives is
// the command's one operation. The rectangles every operation receives are
// built here too.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "core/message_numbers.h"

namespace qv {

// Keyword ids of CGEDIT.
enum CgEditKeyword : int {
  kEditSource = 0,
  kEditDestination1 = 1,  // 2 and 3 follow
  kEditSourceNumber = 4,
  kEditDestination1Number = 5,  // 6 and 7 follow
  kEditP1 = 9,
  kEditP2 = 10,
  kEditText = 11,
  kEditLeft = 12,  // top, right, bottom follow
  kEditTargetWidth = 16,
  kEditTargetHeight = 17,
  kEditLeft100 = 18,  // top, right, bottom follow
  kEditTargetWidth100 = 22,
  kEditTargetHeight100 = 23,
};

inline constexpr int kEditDestinationSlots = 3;

enum class EditOperation : uint8_t {
  kResize,       // code: method base (10 nearest, 20 + value bilinear, ...)
  kRotate,       // code: method base (10 + value), or 0 for the smooth one
  kEffect,       // code: EffectCode, mode: fill or wave mode
  kFontSlot,     // selects a font slot, then the table goes on
  kText,         // draws keyword 11's text, then the table goes on
  kBlit,         // blits, crossfade and masks between CGs
  kNothing,      // checks its destination and does nothing
  kTrim,
  kCanvas,       // margins from keywords 12 to 15
  kCopy,         // code: effect 8 (with the display attributes) or 9
  kSwap,         // code: CgSwap mode
  kGpuPaste,
  kGpuSnapshot,
  kNoOperation,  // no operation keyword at all
};

inline constexpr uint32_t kNoP1Check = 0xFFFFFFFF;

struct EditRow {
  uint8_t keyword;
  EditOperation operation;
  int16_t code = 0;
  uint8_t mode = 0;
  // p1's low 32 bits, unsigned, must not exceed this (message 101000).
  uint32_t p1_max = kNoP1Check;
  // The target size of keywords 16 and 17 must lie in 1 .. 8192.
  bool checks_target_size = false;
  // Refused, with this message, when any of keywords 12 to 15 is given.
  MessageNumber refused_with_rect = 0;
  // Refused, with this message, without a destination.
  MessageNumber needs_destination = 0;
  // A geometry keyword: while any is given, the rectangle is passed on
  // unclamped (the effects still keep to their source).
  bool geometry = false;
};

// Every row in table order; the last is the row without an operation
// keyword.
std::span<const EditRow> CgEditRows();

// The keyword values the rectangles are made of: keywords 12 to 23, each
// the low 32 bits of its value when given.
struct EditRectKeywords {
  std::array<std::optional<int32_t>, 12> values;  // index = keyword - 12
  std::optional<int32_t> Get(int keyword) const { return values[static_cast<size_t>(keyword - kEditLeft)]; }
};

// The rectangle and target size of one run: pixels (inclusive, 32-bit) and
// their hundredths (64-bit, so that no script value overflows on the way).
struct EditRects {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int64_t left100 = 0, top100 = 0, right100 = 0, bottom100 = 0;
  int32_t target_width = 0, target_height = 0;
  int64_t target_width100 = 0, target_height100 = 0;

  // The rectangle's size; 0 or less when it is inverted.
  int64_t Width() const { return int64_t{right} - left + 1; }
  int64_t Height() const { return int64_t{bottom} - top + 1; }
};

// The rectangles of a source of width x height. With `clamp` every edge is
// held inside the source (pixels to 0 .. W - 1, hundredths to
// 0 .. 100 W - 100); without, they stay as given.
EditRects BuildEditRects(const EditRectKeywords& given, int32_t width, int32_t height, bool clamp);

}  // namespace qv
