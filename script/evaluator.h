// The expression evaluator. Every value in a compiled script is a short
// string of tokens in postfix order (operands first, then their operator),
// which a stack machine turns into a 64-bit integer, a double or a CP932
// string. The compiler has resolved precedence already.
//
// A token is an opcode byte, a little-endian u16 payload length L and L
// payload bytes; the evaluator always steps L + 3 bytes to the next token.
//
// One evaluation runs at a time, on the thread that runs the script tasks.
// After the string slots exist, an evaluation allocates nothing: the stack,
// the slots and the bracket frames are fixed storage in the engine context.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace qv {

struct Engine;

using ExprBytes = std::span<const uint8_t>;

// What an evaluation yields and how it computes: modes 1 and 3 work in
// integer arithmetic, 2 and 4 in real arithmetic (except inside index
// brackets, which are always integer).
enum class EvalMode : uint8_t { kInt = 1, kReal = 2, kStringInt = 3, kStringReal = 4 };

inline constexpr size_t kEvalStackSize = 1024;
inline constexpr size_t kStringSlotCount = 1024;  // slot 0 is never used
inline constexpr size_t kStringSlotBytes = 4096;  // at most 4095 bytes and a zero
inline constexpr int kMaxIndexDepth = 127;
inline constexpr int kMaxIndices = 8;

// The variable prefixes: the grave accent asks for a reference to the
// element, "#" for a reference of the second kind.
enum class PrefixKind : uint8_t { kNone = 0, kGrave = 1, kHash = 2 };

// A reference to one element: element index plus variable number * 2^32.
constexpr int64_t MakeVariableRef(int64_t variable, int64_t element) {
  return static_cast<int64_t>(static_cast<uint64_t>(element) + (static_cast<uint64_t>(variable) << 32));
}

// The variable that the last evaluation named, for commands that write
// their results into it.
struct LastVariableRef {
  int32_t variable = 0;
  int64_t element = 0;
  PrefixKind prefix = PrefixKind::kNone;
  bool whole_variable = false;
};

// The indices of the last closed bracket (a declaration reads them as the
// dimension sizes).
struct LastIndexList {
  uint8_t count = 0;
  std::array<int64_t, kMaxIndices> values{};
};

struct EvalEntry {
  int64_t int_value = 0;
  double real_value = 0.0;
  uint16_t string_slot = 0;  // 0: a number; else the slot holding its string
};

struct IndexFrame {
  uint16_t placeholder = 0;  // stack position of the bracket's entry
  int32_t variable = 0;
  PrefixKind prefix = PrefixKind::kNone;
};

struct EvaluatorState {
  std::array<EvalEntry, kEvalStackSize> stack{};
  uint16_t depth = 0;
  // Allocated the first time each is needed and kept for the run.
  std::array<std::unique_ptr<char[]>, kStringSlotCount> slots;
  std::array<uint16_t, kStringSlotCount> slot_lengths{};
  uint16_t next_slot = 1;
  int8_t index_depth = 0;
  std::array<IndexFrame, kMaxIndexDepth> frames{};
  EvalMode mode = EvalMode::kInt;
  LastVariableRef last_ref;
  LastIndexList last_indices;
  // Set by the declaration commands around the argument that names the
  // declared variable: the variable may not exist yet.
  bool declaration_mode = false;
  // Set when a variable token was met while variables were switched off.
  bool variables_disabled = false;
  // Which opcode table runs: with or without the variable tokens.
  bool variables_allowed = true;
  // Position of the running token in its expression (for diagnostics).
  size_t token_position = 0;
};

// Runs one expression in `mode`: 0, or -1 when a token failed (its message
// has been reported).
int RunExpression(Engine& engine, EvalMode mode, ExprBytes tokens);

// The entry points: each runs the expression in its mode and takes stack
// entry 0.
int64_t EvalExprInt(Engine& engine, ExprBytes tokens);
int64_t EvalExprRealAsInt(Engine& engine, ExprBytes tokens);
double EvalExprIntAsReal(Engine& engine, ExprBytes tokens);
double EvalExprReal(Engine& engine, ExprBytes tokens);
// Copies a string result with its terminating zero into `buffer` (cut to
// fit) and returns its length; a numeric result leaves the buffer as it was
// and gives 0.
size_t EvalExprString(Engine& engine, std::span<char> buffer, ExprBytes tokens);
size_t EvalExprStringReal(Engine& engine, std::span<char> buffer, ExprBytes tokens);

// The entry points for an argument's compiled `EvalType` (1 to 4).
struct EvalEntryPoints {
  int64_t (*to_int)(Engine&, ExprBytes);
  double (*to_real)(Engine&, ExprBytes);
  size_t (*to_string)(Engine&, std::span<char>, ExprBytes);
};
// Types outside 1..4 (damaged data) report 900030 and give nothing.
const EvalEntryPoints& EvalByType(uint8_t eval_type);
// The assignment of a real variable evaluates every type in real arithmetic.
double EvalRealForAssignment(Engine& engine, uint8_t eval_type, ExprBytes tokens);

// Switches the variable tokens off (constant label names at load time) and
// on again. While off, a variable token fails without a message and sets
// `variables_disabled`.
void InitExprOpTable(Engine& engine, bool variables_allowed);

// A text read as a number: "0x" and 1 to 16 hexadecimal digits (two's
// complement; bytes after the digits are ignored), or digits, "." and "-"
// only: with a "." a real, else a decimal integer (reading stops where the
// number does, so "1-2" is 1). An empty text is the integer 0.
enum class NumberTextResult : uint8_t { kInteger, kReal, kBadHex, kNotANumber };
struct NumberText {
  int64_t integer = 0;
  double real = 0.0;
};
NumberTextResult ParseNumberText(std::string_view text, NumberText& number);

// Gives the current entry the text as a new string; -1 when no slot is left.
int PushExprString(Engine& engine, size_t stack_position, std::string_view text);

// The compound assignment operators on one element (0 set, 1 add,
// 2 subtract, 3 multiply, 4 divide, 5 remainder, 6 and, 7 or, 8 exclusive
// or). An element outside the variable, or an unknown operator, changes
// nothing; division and remainder by zero leave the element as it is.
void ApplyIntAssignOp(Engine& engine, int32_t variable, int64_t element, uint8_t op, int64_t value);
// The same operators on a value: the new value of `target`.
int64_t ApplyIntOp(uint8_t op, int64_t target, int64_t value);
double ApplyRealOp(uint8_t op, double target, double value);
void ApplyRealAssignOp(Engine& engine, int32_t variable, int64_t element, uint8_t op, double value);

}  // namespace qv
