// Argument fetching: the one routine every command handler calls first. It
// evaluates the running instruction's keyword arguments into the shared
// `CommandArgs` block and range-checks the numbers, reporting a bad value
// with the command's and the keyword's names.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "script/evaluator.h"

namespace qv {

struct Engine;

inline constexpr size_t kArgDescriptorBytes = 12;
inline constexpr int kKeywordIdCount = 100;  // keyword ids 0..99
inline constexpr size_t kMaxArgSlots = 255;  // slots 1..255
inline constexpr size_t kArgTextBytes = 4096;

// How a numeric argument changes the field it names.
enum class AssignOp : uint8_t { kSet = 0, kAdd = 1, kSubtract = 2, kMultiply = 3, kDivide = 4 };

// One compiled keyword argument (12 bytes in the script file's argument
// area): keyword id, a byte the engine does not use, the `EvalType`, the
// `AssignOp`, the expression's length and its offset in the data area.
struct ArgDescriptor {
  uint8_t keyword = 0;
  uint8_t unused = 0;
  uint8_t eval_type = 0;
  uint8_t assign_op = 0;
  uint32_t length = 0;
  uint32_t offset = 0;
};
ArgDescriptor ReadArgDescriptor(std::span<const uint8_t, kArgDescriptorBytes> bytes);

// The arguments of the instruction a handler runs: its descriptors and the
// data area of its script file, which holds the expressions.
struct InstructionArgs {
  std::span<const uint8_t> descriptors;  // a multiple of 12 bytes
  std::span<const uint8_t> data_area;
};

struct ArgSlot {
  ArgDescriptor descriptor;
  int64_t value = 0;
  // Allocated the first time a string lands in the slot, then kept.
  std::unique_ptr<char[]> text;
  size_t text_length = 0;
  ExprBytes raw;  // the expression itself, for raw arguments
  // The variable the expression named (for commands that write results).
  LastVariableRef variable;
};

struct CommandArgs {
  uint8_t count = 0;
  std::array<ArgSlot, kMaxArgSlots + 1> slots;  // slot 0 is not used
  // Per keyword id the slot of its argument; 0 when the instruction has none.
  std::array<uint8_t, kKeywordIdCount> slot_of_keyword{};
};

// Evaluates and checks the arguments of `instruction` for `command`: 0, or
// -1 after a reported range error (later arguments are not evaluated).
[[nodiscard]] int FetchCommandArgs(Engine& engine, int command, const InstructionArgs& instruction);
// The same for the running task's current instruction.
[[nodiscard]] int FetchCommandArgs(Engine& engine, int command);

// What a handler reads after fetching. A keyword the instruction did not
// give reads as absent: 0, an empty text, no expression.
bool HasArg(const Engine& engine, int keyword);
const ArgSlot* FindArg(const Engine& engine, int keyword);
int64_t ArgValue(const Engine& engine, int keyword, int64_t absent = 0);
std::string_view ArgText(const Engine& engine, int keyword);

// Applies an argument's operator to a field: set, add, subtract, multiply,
// divide (a zero divisor keeps the field). The clamped form holds the result
// within [min, max] (a plain set is not clamped); the floor form only
// within [min, ...) for subtract, multiply and divide.
int64_t ApplyAssignOp(uint8_t op, int64_t current, int64_t operand);
int64_t ApplyAssignOpClamped(uint8_t op, int64_t current, int64_t operand, int64_t min, int64_t max);
int64_t ApplyAssignOpFloor(uint8_t op, int64_t current, int64_t operand, int64_t min);

}  // namespace qv
