/*
 * Turns an instruction's packed descriptors into the engine's one shared argument block, and
 * applies assignment operators to fields. FetchCommandArgs takes the descriptors in order; the
 * command's table entry for each keyword decides whether the expression becomes a number, a text
 * or stays raw, and which check follows. Handlers then read by keyword through FindArg and its
 * wrappers, so what they read lasts only until the next fetch.
 */
#include "script/command_args.h"

#include <algorithm>
#include <new>

#include "base/bytes.h"
#include "base/wrap_int.h"
#include "core/engine.h"
#include "core/messages.h"
#include "script/command_table.h"
#include "script/script_state.h"

namespace qv {
namespace {

// The plain ranges of checks 3 to 23, tested on the low 32 bits of the
// value as a signed number.
struct Range {
  int32_t min, max;
};
// Indexed by check number minus 3: check 3 is 0..1, check 10 is 0..15 and check 23, the last, is
// 128..8192. The order is therefore fixed; an entry inserted in the middle would shift every later
// check.
constexpr Range kRanges[] = {
    {0, 1},    {0, 2},    {0, 3},    {1, 3},    {0, 4},     {0, 8},    {1, 8},    {0, 15},
    {0, 18},   {0, 256},  {1, 256},  {0, 512},  {0, 1024},  {1, 1024}, {128, 1024}, {0, 2048},
    {1, 2048}, {0, 8192}, {1, 8192}, {16, 8192}, {128, 8192},
};
constexpr int kFirstRangeCheck = 3;

// Applies check `kind` to `value`; false after the report.
bool CheckArgument(Engine& engine, uint8_t kind, int64_t value, std::string_view command,
                   std::string_view keyword) {
  // The range and colour checks see only this half, while checks 1, 2 and 28 test all 64 bits. The
  // report shows the whole value.
  const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(value));
  auto report = [&](MessageNumber number, auto... more) {
    ShowScriptErrorF(engine, number, StopRun::kYes, command, keyword, value, more...);
    return false;
  };
  switch (kind) {
    case 1: return value >= 0 || report(kArgBelowMinimumMessage, int64_t{0});
    case 2: return value >= 1 || report(kArgBelowMinimumMessage, int64_t{1});
    case 24: return (low >= -1 && low <= 0xFFFFFF) || report(kArgNotColourOrNoneMessage);
    case 25: return (low >= 0 && low <= 0xFFFFFF) || report(kArgNotColourMessage);
    case 26:
    // The bound follows the main window's current size: a width of 1280 allows 0..1279, and a
    // width of 0 allows nothing.
    case 27: {
      const WindowRecord& main = engine.windows.windows[0];
      const int64_t max = int64_t{kind == 26 ? main.width : main.height} - 1;
      return (low >= 0 && low <= max) || report(kArgOutOfRangeMessage, int64_t{0}, max);
    }
    case 28:
      if (value < 0) return report(kArgNegativeMessage);
      return value <= 3 || report(kArgAboveThreeMessage, int64_t{3});
    default:
      if (kind >= kFirstRangeCheck && kind < kFirstRangeCheck + static_cast<int>(std::size(kRanges))) {
        const Range& range = kRanges[kind - kFirstRangeCheck];
        return (low >= range.min && low <= range.max) ||
               report(kArgOutOfRangeMessage, int64_t{range.min}, int64_t{range.max});
      }
      return true;  // 0 and the kinds above 28 accept anything
  }
}

// The expression a descriptor names, or nothing when it lies outside the
// data area (the loader refuses such files; this keeps a slip harmless).
ExprBytes ExpressionOf(const ArgDescriptor& descriptor, std::span<const uint8_t> data_area) {
  // The length is compared with what remains after the offset, because adding the two 32-bit
  // fields could wrap: offset 16 and length 0xFFFFFFF8 would sum to 8. The first test keeps the
  // subtraction from going below zero.
  if (descriptor.offset > data_area.size() || descriptor.length > data_area.size() - descriptor.offset) return {};
  return data_area.subspan(descriptor.offset, descriptor.length);
}

// The exact results of the clamped operators.
__extension__ typedef __int128 Int128;

int64_t Clamp128(Int128 value, int64_t min, int64_t max) {
  if (value < min) return min;
  if (value > max) return max;
  return static_cast<int64_t>(value);
}

}  // namespace

ArgDescriptor ReadArgDescriptor(std::span<const uint8_t, kArgDescriptorBytes> bytes) {
  return ArgDescriptor{bytes[0], bytes[1], bytes[2], bytes[3], LoadU32Le(bytes.data() + 4), LoadU32Le(bytes.data() + 8)};
}

int FetchCommandArgs(Engine& engine, int command, const InstructionArgs& instruction) {
  CommandArgs& args = engine.script->args;
  const CommandTable& table = engine.script->commands;
  // Only this map is cleared. Slots keep what earlier fetches left, which FindArg cannot reach
  // while their keyword maps to 0.
  args.slot_of_keyword.fill(0);
  // The division drops an incomplete descriptor at the end (30 bytes give 2), and the cap keeps
  // slot numbers within the map's bytes.
  const size_t count = std::min(instruction.descriptors.size() / kArgDescriptorBytes, kMaxArgSlots);
  args.count = static_cast<uint8_t>(count);
  const std::string_view command_name = CommandName(table, command);

  for (size_t i = 1; i <= count; ++i) {
    ArgSlot& slot = args.slots[i];
    slot.descriptor = ReadArgDescriptor(
        instruction.descriptors.subspan((i - 1) * kArgDescriptorBytes).first<kArgDescriptorBytes>());
    const uint8_t keyword = slot.descriptor.keyword;
    // A later argument with the same keyword replaces the earlier one.
    if (keyword < kKeywordIdCount) args.slot_of_keyword[keyword] = static_cast<uint8_t>(i);

    const KeywordInfo* info = FindKeyword(table, command, keyword);
    const ExprBytes expression = ExpressionOf(slot.descriptor, instruction.data_area);
    const EvalEntryPoints& eval = EvalByType(slot.descriptor.eval_type);
    switch (info != nullptr ? info->kind : 0xFF) {
      case static_cast<uint8_t>(ArgKind::kNumber):
        slot.value = eval.to_int(engine, expression);
        // Copied straight after the evaluation, since the evaluator is shared and the next
        // argument may replace its last reference.
        slot.variable = engine.script->evaluator.last_ref;
        break;
      case static_cast<uint8_t>(ArgKind::kString):
        if (!slot.text) slot.text.reset(new char[kArgTextBytes]());
        slot.text_length = eval.to_string(engine, std::span<char>(slot.text.get(), kArgTextBytes), expression);
        slot.variable = engine.script->evaluator.last_ref;
        break;
      case static_cast<uint8_t>(ArgKind::kRaw):
        slot.raw = expression;
        break;
      default:
        break;
    }
    // A failure leaves the block half filled: count already covers every descriptor, but the slots
    // after this one were not refreshed. The handler must not go on to use them.
    if (info != nullptr && !CheckArgument(engine, info->check, slot.value, command_name, info->name)) return -1;
  }
  return 0;
}

const ArgSlot* FindArg(const Engine& engine, int keyword) {
  if (keyword < 0 || keyword >= kKeywordIdCount) return nullptr;
  const CommandArgs& args = engine.script->args;
  const uint8_t slot = args.slot_of_keyword[static_cast<size_t>(keyword)];
  // Fetching fills slots from 1, which frees 0 to mean absent. The pointer leads into the shared
  // block, so the next fetch can change what it shows.
  return slot == 0 ? nullptr : &args.slots[slot];
}

bool HasArg(const Engine& engine, int keyword) { return FindArg(engine, keyword) != nullptr; }

int64_t ArgValue(const Engine& engine, int keyword, int64_t absent) {
  const ArgSlot* slot = FindArg(engine, keyword);
  return slot != nullptr ? slot->value : absent;
}

std::string_view ArgText(const Engine& engine, int keyword) {
  const ArgSlot* slot = FindArg(engine, keyword);
  if (slot == nullptr || !slot->text) return {};
  return {slot->text.get(), slot->text_length};
}

int64_t ApplyAssignOp(uint8_t op, int64_t current, int64_t operand) {
  switch (op) {
    case 0: return operand;
    case 1: return WrapAdd(current, operand);
    case 2: return WrapSub(current, operand);
    case 3: return WrapMul(current, operand);
    case 4: return WrapDiv(current, operand, current);
    default: return current;
  }
}

// The clamped forms work on the exact result, so a sum beyond 64 bits is
// held at the bound instead of wrapping past it.
int64_t ApplyAssignOpClamped(uint8_t op, int64_t current, int64_t operand, int64_t min, int64_t max) {
  // 128 bits hold every result exactly, even the largest product, 2^126, and INT64_MIN / -1, which
  // is 2^63.
  const Int128 a = current, b = operand;
  switch (op) {
    case 0: return operand;
    // Adding is held at max only, and subtracting at min only. With bounds 0..100, 90 + 20 gives
    // 100, but 5 + -20 gives -15.
    case 1: return Clamp128(std::min<Int128>(a + b, max), INT64_MIN, max);
    case 2: return Clamp128(std::max<Int128>(a - b, min), min, INT64_MAX);
    case 3: return Clamp128(a * b, min, max);
    // A zero divisor returns the field untouched, even if it lies outside the bounds.
    case 4: return operand == 0 ? current : Clamp128(a / b, min, max);
    default: return current;
  }
}

// Adding ignores min and wraps; the other arithmetic stops at min below and INT64_MAX above. With
// min 0, 3 - 10 gives 0.
int64_t ApplyAssignOpFloor(uint8_t op, int64_t current, int64_t operand, int64_t min) {
  const Int128 a = current, b = operand;
  switch (op) {
    case 0: return operand;
    case 1: return WrapAdd(current, operand);
    case 2: return Clamp128(std::max<Int128>(a - b, min), min, INT64_MAX);
    case 3: return Clamp128(std::max<Int128>(a * b, min), min, INT64_MAX);
    case 4: return operand == 0 ? current : Clamp128(std::max<Int128>(a / b, min), min, INT64_MAX);
    default: return current;
  }
}

}  // namespace qv
