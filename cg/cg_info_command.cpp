// CGINFO (4): one property of a CG, of a child of a group, or one pixel,
// written into the variable element that keyword 33 names.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <variant>

#include "base/wrap_int.h"
#include "cg/cg_command_paths.h"
#include "cg/cg_commands.h"
#include "cg/cg_record.h"
#include "core/engine.h"
#include "core/messages.h"
#include "core/object_tree.h"
#include "script/command_args.h"
#include "script/script_state.h"
#include "script/variables.h"

namespace qv {
namespace {

enum InfoKeyword : int {
  kName = 0,
  kNumber = 1,
  kExists = 2,
  kVisible = 3,
  kOpacity = 4,
  kX = 5,
  kY = 6,
  kPriority = 7,
  kRuleProgress = 9,
  kMaskPath = 10,
  kRuleSoftness = 11,
  kBlendMode = 12,
  kWidth = 13,
  kHeight = 14,
  kScaleX = 15,
  kScaleY = 16,
  kPlacement1 = 17,
  kPlacement2 = 18,
  kPlacement3 = 19,
  kKind = 20,
  kWindowColour = 21,
  kWindowAlpha = 22,
  kWindowArgb = 23,
  kPixelColour = 24,
  kAlphaBox = 25,
  kUserValue1 = 26,
  kUserValue2 = 27,
  kFindChild = 28,
  kChildCount = 29,
  kChildName = 30,
  kChildIsGroup = 31,
  kChildNumber = 32,
  kResult = 33,
  kPointX = 34,
  kPointY = 35,
};

// The first of these keywords that is given chooses the query.
constexpr int kQueryOrder[] = {
    kExists,       kVisible,     kOpacity,    kRuleProgress, kMaskPath,   kRuleSoftness, kX,          kY,
    kPriority,     kBlendMode,   kWidth,      kHeight,       kScaleX,     kScaleY,       kPlacement1, kPlacement2,
    kPlacement3,   kKind,        kFindChild,  kUserValue1,   kUserValue2, kChildCount,   kChildName,  kChildIsGroup,
    kWindowColour, kWindowAlpha, kWindowArgb, kPixelColour,  kAlphaBox};

constexpr int64_t kNone = -1;

// What a query yields; nullopt sends the choice on to the next keyword.
using Answer = std::variant<int64_t, std::string>;

// The pixel at x, y of the record's pixels as 0xAARRGGBB; nullopt when the
// record holds no such pixel.
std::optional<uint32_t> PixelAt(const CgRecord& record, int64_t x, int64_t y) {
  if (!HoldsPixelsOfItsSize(record) || x < 0 || y < 0 || x >= record.width || y >= record.height) return std::nullopt;
  uint32_t value;
  const size_t at =
      (static_cast<size_t>(y) * static_cast<size_t>(record.width) + static_cast<size_t>(x)) * kBytesPerPixel;
  std::memcpy(&value, record.pixels + at, sizeof value);
  return value;  // B, G, R, A bytes read little-endian
}

// Children are numbered from the last (highest priority) as 1.
ObjectNode* ChildNumbered(const ObjectNode& group, int64_t number) {
  if (number < 1) return nullptr;
  ObjectNode* child = group.last_child;
  for (int64_t n = 1; child != nullptr && n < number; ++n) child = child->previous_sibling;
  return child;
}

// Query 28: the number of the first child from keyword 32 (at least 1) on
// whose user values match keywords 26 and 27 (those given).
int64_t FindChildByUserValues(const Engine& engine, const ObjectNode& group) {
  const bool match1 = HasArg(engine, kUserValue1);
  const bool match2 = HasArg(engine, kUserValue2);
  if (!match1 && !match2) return 0;
  const int64_t wanted1 = ArgValue(engine, kUserValue1);
  const int64_t wanted2 = ArgValue(engine, kUserValue2);
  const int64_t first = std::max<int64_t>(ArgValue(engine, kChildNumber), 1);
  int64_t number = 1;
  for (const ObjectNode* child = group.last_child; child != nullptr; child = child->previous_sibling, ++number) {
    const CgRecord* record = CgRecordOf(child);
    if (number < first || record == nullptr) continue;
    if ((!match1 || record->user_value1 == wanted1) && (!match2 || record->user_value2 == wanted2)) return number;
  }
  return kNone;
}

// Queries 21-23: the CG's pixel under a point of a window (keywords 34 and
// 35, else the window's cursor), as 0xAARRGGBB; -1 outside the window or
// the CG.
std::optional<uint32_t> PixelUnderWindowPoint(const Engine& engine, const ObjectNode& node, const CgRecord& record) {
  const int64_t index = std::clamp<int64_t>(ArgValue(engine, kWindowColour), 0, kWindowCount - 1);
  const WindowRecord& window = engine.windows.windows[static_cast<size_t>(index)];
  const int64_t px = HasArg(engine, kPointX) ? ArgValue(engine, kPointX) : window.cursor_x;
  const int64_t py = HasArg(engine, kPointY) ? ArgValue(engine, kPointY) : window.cursor_y;
  if (px < 0 || py < 0 || px >= window.width || py >= window.height) return std::nullopt;
  // The CG's place in window coordinates: its own position and that of
  // every ancestor up to the window root.
  int64_t left = 0;
  int64_t top = 0;
  for (const ObjectNode* n = &node; n != nullptr && n->parent != nullptr; n = n->parent) {
    const CgRecord* ancestor = CgRecordOf(n);
    if (ancestor == nullptr) break;
    left = WrapAdd(left, ancestor->x);
    top = WrapAdd(top, ancestor->y);
  }
  // Positions are any script values: once the point is known to lie right
  // of and below the corner, the unsigned difference is exact.
  if (px < left || py < top) return std::nullopt;
  const uint64_t dx = static_cast<uint64_t>(px) - static_cast<uint64_t>(left);
  const uint64_t dy = static_cast<uint64_t>(py) - static_cast<uint64_t>(top);
  if (dx >= static_cast<uint64_t>(std::max(record.width, 0)) ||
      dy >= static_cast<uint64_t>(std::max(record.height, 0))) {
    return std::nullopt;
  }
  return PixelAt(record, static_cast<int64_t>(dx), static_cast<int64_t>(dy));
}

// Query 25: an edge of the box around the pixels whose alpha exceeds the
// threshold (keyword 35); keyword 34 picks the edge.
int64_t AlphaBoxEdge(const Engine& engine, const CgRecord& record) {
  const int32_t threshold = static_cast<int32_t>(static_cast<uint32_t>(ArgValue(engine, kPointY)));
  int64_t left = INT64_MAX, top = INT64_MAX, right = kNone, bottom = kNone;
  const bool readable = HoldsPixelsOfItsSize(record);
  for (int32_t y = 0; readable && y < record.height; ++y) {
    const uint8_t* row = record.pixels + static_cast<size_t>(y) * static_cast<size_t>(record.width) * kBytesPerPixel;
    for (int32_t x = 0; x < record.width; ++x) {
      if (row[x * kBytesPerPixel + kAlphaByte] <= threshold) continue;
      left = std::min<int64_t>(left, x);
      right = std::max<int64_t>(right, x);
      top = std::min<int64_t>(top, y);
      bottom = std::max<int64_t>(bottom, y);
    }
  }
  if (right == kNone) return kNone;
  switch (ArgValue(engine, kPointX)) {
    case 1:
      return top;
    case 2:
      return bottom;
    case 3:
      return left;
    case 4:
      return right;
    default:
      return 0;
  }
}

// The answer of query `keyword`, or nullopt when it does not apply (a
// group query on a leaf, a child number out of range).
std::optional<Answer> Ask(Engine& engine, int keyword, const ObjectNode& node, const CgRecord& record) {
  switch (keyword) {
    case kExists:
      return int64_t{1};
    case kVisible:
      return int64_t{record.visible};
    case kOpacity:
      return int64_t{record.opacity};
    case kRuleProgress:
      return int64_t{record.rule_progress};
    case kMaskPath:
      return record.mask_path;
    case kRuleSoftness:
      return int64_t{record.rule_softness};
    case kX:
      return record.x;
    case kY:
      return record.y;
    case kPriority:
      return node.priority;
    case kBlendMode:
      return int64_t{record.blend_mode};
    case kWidth:
      return int64_t{record.width};
    case kHeight:
      return int64_t{record.height};
    case kScaleX:
      return record.scale_x;
    case kScaleY:
      return record.scale_y;
    case kPlacement1:
    case kPlacement2:
    case kPlacement3:
      return record.placement[keyword - kPlacement1];
    case kKind:
      return int64_t{static_cast<uint8_t>(record.kind)};
    case kFindChild:
      if (!node.group) return std::nullopt;
      return FindChildByUserValues(engine, node);
    case kUserValue1:
      return record.user_value1;
    case kUserValue2:
      return record.user_value2;
    case kChildCount:
      if (!node.group) return std::nullopt;
      return int64_t{node.child_count};
    case kChildName:
    case kChildIsGroup: {
      const ObjectNode* child = node.group ? ChildNumbered(node, ArgValue(engine, kChildNumber)) : nullptr;
      if (child == nullptr) return std::nullopt;
      if (keyword == kChildName) return child->name;
      return int64_t{child->group ? 1 : 0};
    }
    case kWindowColour:
    case kWindowAlpha:
    case kWindowArgb: {
      const std::optional<uint32_t> pixel = PixelUnderWindowPoint(engine, node, record);
      if (!pixel) return kNone;
      if (keyword == kWindowColour) return int64_t{*pixel & 0xFFFFFFu};
      if (keyword == kWindowAlpha) return int64_t{*pixel >> 24};
      return int64_t{static_cast<int32_t>(*pixel)};
    }
    case kPixelColour: {
      const std::optional<uint32_t> pixel = PixelAt(record, ArgValue(engine, kPointX), ArgValue(engine, kPointY));
      return pixel ? int64_t{*pixel & 0xFFFFFFu} : kNone;
    }
    case kAlphaBox:
      return AlphaBoxEdge(engine, record);
    default:
      return std::nullopt;
  }
}

// Writes the answer into the result element: numbers as numbers, texts as
// texts (a mismatch is reported by the variable store). kNextInstruction,
// or kFailed.
[[nodiscard]] int WriteAnswer(Engine& engine, const Answer& answer) {
  const ArgSlot* result = FindArg(engine, kResult);
  if (result == nullptr) return kNextInstruction;
  const LastVariableRef& target = result->variable;
  const int written = std::holds_alternative<int64_t>(answer)
                          ? WriteNumberElement(engine, target.variable, target.element, std::get<int64_t>(answer))
                          : WriteStringElement(engine, target.variable, target.element, std::get<std::string>(answer));
  return written == 0 ? kNextInstruction : kFailed;
}

// A CG that does not exist answers 0, 0.0 or an empty text, as the result
// variable's type asks.
[[nodiscard]] int WriteNothing(Engine& engine) {
  const ArgSlot* result = FindArg(engine, kResult);
  if (result == nullptr) return kNextInstruction;
  const VariableRecord* variable = FindVariable(engine, result->variable.variable);
  const bool text = variable != nullptr && variable->type == VariableType::kString;
  return WriteAnswer(engine, text ? Answer(std::string()) : Answer(int64_t{0}));
}

}  // namespace

int CmdCgInfo(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandCgInfo) != 0) return kFailed;
  CgName name;
  if (!ResolveCgName(engine, NumberedCgName(engine, kName, kNumber), name)) return kFailed;
  const ObjectNode* node = FindCgNode(engine, name);
  const CgRecord* record = CgRecordOf(node);
  if (record == nullptr) return WriteNothing(engine);

  for (int keyword : kQueryOrder) {
    if (!HasArg(engine, keyword)) continue;
    if (keyword == kPixelColour && (!HasArg(engine, kPointX) || !HasArg(engine, kPointY))) {
      const KeywordInfo* info = FindKeyword(engine.script->commands, kCommandCgInfo, kPixelColour);
      ShowScriptErrorF(engine, kPixelPointMissingMessage, StopRun::kYes,
                       CommandName(engine.script->commands, kCommandCgInfo),
                       info != nullptr ? std::string_view(info->name) : std::string_view());
      return kFailed;
    }
    if (std::optional<Answer> answer = Ask(engine, keyword, *node, *record)) return WriteAnswer(engine, *answer);
  }
  return WriteAnswer(engine, int64_t{0});
}

}  // namespace qv
