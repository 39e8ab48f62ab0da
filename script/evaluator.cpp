/*
 * Runs compiled expressions, which are token sequences in postfix order, on a stack machine and
 * returns the result as an integer, a real or a text. RunExpression resets the shared
 * EvaluatorState and dispatches each token through one of two handler tables; the handlers work on
 * the stack, and the EvalExpr functions then read entry 0. Texts live in numbered slots, slot
 * number 0 marking an entry as a number. A run also leaves behind the last variable and indices it
 * named, which commands use as targets. As all of this is one shared state, a run started inside
 * another would overwrite it. The compound assignment operators are at the end.
 */
#include "script/evaluator.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/sjis.h"
#include "base/wrap_int.h"
#include "core/engine.h"
#include "core/messages.h"
#include "script/script_state.h"
#include "script/system_variable_numbers.h"
#include "script/system_variables.h"
#include "script/variables.h"

namespace qv {
namespace {

// An opcode byte followed by the payload length as 16 bits, low byte first.
constexpr size_t kTokenHeaderBytes = 3;

// The system variables whose element is a reference to another variable.
constexpr bool IsIndirectSystemVariable(int32_t number) {
  return number == system_variable::kIndirectInt || number == system_variable::kIndirectReal ||
         number == system_variable::kIndirectString || number == system_variable::kVariableTypeOf;
}

// One running evaluation: the engine, its evaluator state and the token at
// hand.
struct Evaluation {
  Engine& engine;
  EvaluatorState& state;
  // From the current token's payload to the end of the expression: what a
  // token reads must lie inside it.
  ExprBytes rest = {};

  // The lowest bit of the mode selects integers, and an open bracket forces them. An index written
  // as 1/2 is therefore 0 even in a real expression.
  bool IntegerArithmetic() const {
    return (static_cast<uint8_t>(state.mode) & 1) != 0 || state.index_depth > 0;
  }
  // Needs a depth of at least 1, which the handlers check or bring about with Grow.
  EvalEntry& Top() { return state.stack[state.depth - 1u]; }

  // Returns -1 so that a handler can report and stop the run in one statement; RunExpression ends
  // at the first result other than 0.
  int Fail(MessageNumber number) {
    ShowScriptError(engine, number, StopRun::kYes);
    return -1;
  }
};

using ExprOpHandler = int (*)(Evaluation&);

// --- Stack --------------------------------------------------------------

// Makes room for one entry; false when the stack is full.
bool Grow(Evaluation& ev) {
  // The new entry still holds whatever an earlier use left in it, so the caller must fill it.
  if (ev.state.depth >= kEvalStackSize) return false;
  ++ev.state.depth;
  return true;
}

// Writes only the field that belongs to the arithmetic in force; the other one keeps an old value
// and must not be read.
void SetNumber(Evaluation& ev, EvalEntry& entry, int64_t value) {
  entry.string_slot = 0;
  if (ev.IntegerArithmetic()) {
    entry.int_value = value;
  } else {
    entry.real_value = static_cast<double>(value);
  }
}

void SetReal(Evaluation& ev, EvalEntry& entry, double value) {
  entry.string_slot = 0;
  // A real that appears inside a bracket is converted to an integer at this point, before any
  // further arithmetic on it.
  if (ev.IntegerArithmetic()) {
    entry.int_value = RealToInt64(value);
  } else {
    entry.real_value = value;
  }
}

int PushNumber(Evaluation& ev, int64_t value) {
  // A full stack is reported with the same message as a malformed token.
  if (!Grow(ev)) return ev.Fail(kBadExpressionTokenMessage);
  SetNumber(ev, ev.Top(), value);
  return 0;
}

int PushReal(Evaluation& ev, double value) {
  if (!Grow(ev)) return ev.Fail(kBadExpressionTokenMessage);
  SetReal(ev, ev.Top(), value);
  return 0;
}

// --- String slots -------------------------------------------------------

// The next free slot, allocated on first use; 0 when none is left.
uint16_t TakeSlot(EvaluatorState& state) {
  // Slots are handed out in rising order and not returned during a run, not even when their entry
  // is popped. The count starts at 1, which keeps 0 free to mean "no text" in an entry and
  // "failed" here.
  if (state.next_slot >= kStringSlotCount) return 0;
  auto& slot = state.slots[state.next_slot];
  if (!slot) {
    // The memory stays with the state and is reused by later runs. A failed allocation comes back
    // as slot 0 instead of an exception.
    slot.reset(new (std::nothrow) char[kStringSlotBytes]);
    if (!slot) return 0;
  }
  return state.next_slot++;
}

// Meant for slots TakeSlot has handed out; one that was not used before may have no memory.
char* SlotText(EvaluatorState& state, uint16_t slot) { return state.slots[slot].get(); }

// The length comes from slot_lengths, not from the terminator, and the view holds until the slot
// is written again.
std::string_view EntryText(EvaluatorState& state, const EvalEntry& entry) {
  return {SlotText(state, entry.string_slot), state.slot_lengths[entry.string_slot]};
}

// Gives the entry a new string holding `text` (cut to a slot's size).
bool SetString(EvaluatorState& state, EvalEntry& entry, std::string_view text) {
  // Takes a new slot even if the entry already has one, so `text` may point into the entry's old
  // slot.
  const uint16_t slot = TakeSlot(state);
  if (slot == 0) return false;
  const size_t length = SjisCutLength(text, kStringSlotBytes - 1);
  char* target = SlotText(state, slot);
  // An empty view may carry a null pointer, which memcpy does not accept even for 0 bytes.
  if (length > 0) std::memcpy(target, text.data(), length);
  target[length] = '\0';
  state.slot_lengths[slot] = static_cast<uint16_t>(length);
  entry.string_slot = slot;
  // Both number fields are cleared, so a text that is read as a number gives 0 and not a leftover
  // value.
  entry.int_value = 0;
  entry.real_value = 0.0;
  return true;
}

// --- Literals -----------------------------------------------------------

// A fixed-size literal must lie inside the expression.
template <typename T>
bool ReadLiteral(const Evaluation& ev, T& value) {
  // `rest` reaches to the end of the expression, so this keeps the read inside the expression and
  // does not compare with the token's own payload length.
  if (ev.rest.size() < sizeof(T)) return false;
  std::memcpy(&value, ev.rest.data(), sizeof(T));  // little-endian host
  return true;
}

// The value is sign-extended to 64 bits: an int8_t literal with the byte 0xFF pushes -1.
template <typename T>
int OpIntLiteral(Evaluation& ev) {
  T value;
  if (!ReadLiteral(ev, value)) return ev.Fail(kBadExpressionTokenMessage);
  return PushNumber(ev, static_cast<int64_t>(value));
}

int OpRealLiteral(Evaluation& ev) {
  double value;
  if (!ReadLiteral(ev, value)) return ev.Fail(kBadExpressionTokenMessage);
  return PushReal(ev, value);
}

// The text of a string literal: from the byte after the quote character up
// to the next quote character. Backslash escapes: "\\" a backslash, "\n" a
// line feed, "\t" a tab; before any other byte the backslash is dropped.
// The trail byte of a double-byte character is never a quote or escape.
int OpStringLiteral(Evaluation& ev) {
  if (ev.rest.empty()) return ev.Fail(kBadExpressionTokenMessage);
  // The entry is claimed before the slot; if no slot is left, the run ends and the half-filled
  // entry goes with it.
  if (!Grow(ev)) return ev.Fail(kBadExpressionTokenMessage);
  EvalEntry& entry = ev.Top();
  const uint16_t slot = TakeSlot(ev.state);
  if (slot == 0) {
    // Without a slot the script cannot go on.
    ev.engine.run.flags.quit = true;
    return -1;
  }
  // The literal names its own quote character in its first byte, so a text can contain the other
  // kinds.
  const uint8_t quote = ev.rest[0];
  char* out = SlotText(ev.state, slot);
  size_t length = 0;
  const size_t limit = kStringSlotBytes - 1;
  for (size_t i = 1; i < ev.rest.size();) {
    uint8_t byte = ev.rest[i];
    // A backslash that is the last byte of the expression fails this test and is stored as it is.
    if (byte == '\\' && i + 1 < ev.rest.size()) {
      const uint8_t next = ev.rest[i + 1];
      if (next == '\\' || next == 'n' || next == 't') {
        if (length >= limit) break;
        // The two bytes of an escape become one: backslash and "n" are stored as a single 0x0A.
        out[length++] = next == '\\' ? '\\' : next == 'n' ? '\n' : '\t';
        i += 2;
        continue;
      }
      // The byte after it goes through the tests below like any other, so a backslash before the
      // quote character does not stop that quote from ending the text.
      ++i;  // the backslash is dropped; the byte after it stands alone
      byte = next;
    }
    if (byte == quote) break;
    // Both bytes are taken together because a trail byte can equal a backslash, as in 0x83 0x5C.
    // Read singly, it would start an escape.
    if (IsSjisLeadByte(byte) && i + 1 < ev.rest.size()) {
      // A pair that does not fit whole is left out, so the text does not end in half a character.
      if (length + 2 > limit) break;
      out[length++] = static_cast<char>(byte);
      out[length++] = static_cast<char>(ev.rest[i + 1]);
      i += 2;
      continue;
    }
    if (length >= limit) break;
    out[length++] = static_cast<char>(byte);
    ++i;
  }
  // The limit is one less than the slot's size, so there is always room for this byte.
  out[length] = '\0';
  ev.state.slot_lengths[slot] = static_cast<uint16_t>(length);
  entry.string_slot = slot;
  entry.int_value = 0;
  entry.real_value = 0.0;
  return 0;
}

// --- Conversions --------------------------------------------------------

int OpNegate(Evaluation& ev) {
  if (ev.state.depth < 1) return ev.Fail(kBadExpressionTokenMessage);
  EvalEntry& top = ev.Top();
  if (ev.IntegerArithmetic()) {
    // The smallest 64-bit integer has no positive counterpart, so plain negation of it would be
    // undefined.
    top.int_value = WrapNeg(top.int_value);
  } else {
    top.real_value = -top.real_value;
  }
  return 0;
}

int OpToString(Evaluation& ev) {
  if (ev.state.depth < 1) return ev.Fail(kBadExpressionTokenMessage);
  EvalEntry& top = ev.Top();
  char text[512];
  int length;
  if (ev.IntegerArithmetic()) {
    length = std::snprintf(text, sizeof text, "%" PRId64, top.int_value);
  } else {
    // "%f" writes six decimals, so 1.5 becomes "1.500000". The largest double needs a little over
    // 300 characters and fits the buffer.
    length = std::snprintf(text, sizeof text, "%f", top.real_value);
  }
  // snprintf may return a negative number on error or more than it wrote; both are brought back to
  // what `text` holds.
  length = std::clamp(length, 0, static_cast<int>(sizeof text) - 1);
  if (!SetString(ev.state, top, std::string_view(text, static_cast<size_t>(length)))) return -1;
  return 0;
}

// The -1 for any other byte is what ends a hexadecimal number in ParseNumberText.
int HexDigitValue(uint8_t byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

// "i": the top text as a number, in the arithmetic in force.
int OpToNumber(Evaluation& ev) {
  if (ev.state.depth < 1) return ev.Fail(kBadExpressionTokenMessage);
  EvalEntry& top = ev.Top();
  if (top.string_slot == 0) return 0;  // already a number
  NumberText number;
  switch (ParseNumberText(EntryText(ev.state, top), number)) {
    case NumberTextResult::kInteger: SetNumber(ev, top, number.integer); return 0;
    case NumberTextResult::kReal: SetReal(ev, top, number.real); return 0;
    // Stops the run like the other failures, but silently.
    case NumberTextResult::kBadHex: return -1;  // no message
    case NumberTextResult::kNotANumber: return ev.Fail(kNotANumberMessage);
  }
  return -1;
}

// --- Binary operators ---------------------------------------------------

// The two operands of a binary operator, b on top; the result goes into
// a's entry.
bool PopOperands(Evaluation& ev, EvalEntry*& a, EvalEntry*& b) {
  // Only the depth changes. The entry of b lies just above the new top and stays readable through
  // the pointer until the next push, while a is the top that receives the result.
  if (ev.state.depth < 2) return false;
  a = &ev.state.stack[ev.state.depth - 2u];
  b = &ev.state.stack[ev.state.depth - 1u];
  --ev.state.depth;
  return true;
}

void SetTruth(Evaluation& ev, EvalEntry& entry, bool truth) {
  entry.string_slot = 0;
  if (ev.IntegerArithmetic()) {
    entry.int_value = truth ? 1 : 0;
  } else {
    entry.real_value = truth ? 1.0 : 0.0;
  }
}

int OpAdd(Evaluation& ev) {
  EvalEntry *a, *b;
  if (!PopOperands(ev, a, b)) return ev.Fail(kBadExpressionTokenMessage);
  const bool a_text = a->string_slot != 0, b_text = b->string_slot != 0;
  // Nothing is converted implicitly: to join a text and a number, the expression needs an "s"
  // token on the number first.
  if (a_text != b_text) return ev.Fail(kStringAndNumberMessage);
  if (a_text) {
    // A concatenation that would not fit keeps the left text.
    const uint16_t a_length = ev.state.slot_lengths[a->string_slot];
    const uint16_t b_length = ev.state.slot_lengths[b->string_slot];
    // The sum must stay below the slot size, which leaves one byte for the terminator.
    if (size_t{a_length} + b_length < kStringSlotBytes) {
      char* target = SlotText(ev.state, a->string_slot);
      // The right text is appended in the left one's slot, so a chain of additions takes no
      // further slots for its results.
      std::memmove(target + a_length, SlotText(ev.state, b->string_slot), b_length);
      target[a_length + b_length] = '\0';
      ev.state.slot_lengths[a->string_slot] = static_cast<uint16_t>(a_length + b_length);
    }
    b->string_slot = 0;
    return 0;
  }
  if (ev.IntegerArithmetic()) {
    a->int_value = WrapAdd(a->int_value, b->int_value);
  } else {
    a->real_value += b->real_value;
  }
  return 0;
}

// Equality of two texts or two numbers; a text and a number cannot be
// compared.
template <bool kEqual>
int OpEquality(Evaluation& ev) {
  EvalEntry *a, *b;
  if (!PopOperands(ev, a, b)) return ev.Fail(kBadExpressionTokenMessage);
  const bool a_text = a->string_slot != 0, b_text = b->string_slot != 0;
  if (a_text != b_text) return ev.Fail(kStringAndNumberMessage);
  bool equal;
  if (a_text) {
    // Texts are compared byte by byte over their full length. The slot of a is given up in
    // SetTruth.
    equal = EntryText(ev.state, *a) == EntryText(ev.state, *b);
    b->string_slot = 0;
  } else if (ev.IntegerArithmetic()) {
    equal = a->int_value == b->int_value;
  } else {
    equal = a->real_value == b->real_value;
  }
  // One body serves both operators: for "!" kEqual is false, so unequal operands give true.
  SetTruth(ev, *a, equal == kEqual);
  return 0;
}

// Operators on two numbers. A null `RealOp` keeps the left operand in real
// arithmetic.
template <int64_t (*IntOp)(int64_t, int64_t), double (*RealOp)(double, double)>
int OpArithmetic(Evaluation& ev) {
  EvalEntry *a, *b;
  if (!PopOperands(ev, a, b)) return ev.Fail(kBadExpressionTokenMessage);
  if (ev.IntegerArithmetic()) {
    a->int_value = IntOp(a->int_value, b->int_value);
  } else if constexpr (RealOp != nullptr) {
    a->real_value = RealOp(a->real_value, b->real_value);
  }
  // The result is a number even if the left operand was a text. Such a text takes part with its
  // cleared number fields, that is as 0.
  a->string_slot = 0;
  return 0;
}

template <bool (*IntTest)(int64_t, int64_t), bool (*RealTest)(double, double)>
int OpCompare(Evaluation& ev) {
  EvalEntry *a, *b;
  if (!PopOperands(ev, a, b)) return ev.Fail(kBadExpressionTokenMessage);
  // Texts are not refused here as they are by OpEquality; they are compared through their number
  // fields, which are 0.
  const bool truth =
      ev.IntegerArithmetic() ? IntTest(a->int_value, b->int_value) : RealTest(a->real_value, b->real_value);
  SetTruth(ev, *a, truth);
  return 0;
}

// Thin wrappers that give the templates above a function of the right signature. Addition,
// subtraction and multiplication go through the Wrap helpers, because overflow of a signed integer
// would otherwise be undefined.
int64_t IntSub(int64_t a, int64_t b) { return WrapSub(a, b); }
int64_t IntMul(int64_t a, int64_t b) { return WrapMul(a, b); }
// The 0 handed to WrapDiv and WrapRem is the fallback result, in line with RealDiv, which gives 0
// for a zero divisor.
int64_t IntDiv(int64_t a, int64_t b) { return WrapDiv(a, b, 0); }
int64_t IntRem(int64_t a, int64_t b) { return WrapRem(a, b, 0); }
int64_t IntAnd(int64_t a, int64_t b) { return a & b; }
int64_t IntOr(int64_t a, int64_t b) { return a | b; }
int64_t IntXor(int64_t a, int64_t b) { return a ^ b; }
// Both operands are already on the stack when this runs, so there is no short circuit: the right
// side has been evaluated whatever the left side is.
int64_t IntLogicalAnd(int64_t a, int64_t b) { return a != 0 && b != 0; }
int64_t IntLogicalOr(int64_t a, int64_t b) { return a != 0 || b != 0; }
double RealSub(double a, double b) { return a - b; }
double RealMul(double a, double b) { return a * b; }
// A zero divisor gives 0 and not an infinity or NaN that would spread through the rest of the
// expression.
double RealDiv(double a, double b) { return b == 0.0 ? 0.0 : a / b; }
double RealLogicalAnd(double a, double b) { return a != 0.0 && b != 0.0 ? 1.0 : 0.0; }
double RealLogicalOr(double a, double b) { return a != 0.0 || b != 0.0 ? 1.0 : 0.0; }
template <typename T> bool Greater(T a, T b) { return a > b; }
template <typename T> bool Less(T a, T b) { return a < b; }
template <typename T> bool GreaterEqual(T a, T b) { return a >= b; }
template <typename T> bool LessEqual(T a, T b) { return a <= b; }

// --- Variables ----------------------------------------------------------

struct VariableToken {
  int32_t variable;
  PrefixKind prefix;
};

bool ReadVariableToken(const Evaluation& ev, VariableToken& token) {
  // One prefix byte and a 16-bit variable number, low byte first: 0x23 0x2C 0x01 is prefix "#" and
  // variable 300.
  if (ev.rest.size() < 3) return false;
  const uint8_t prefix = ev.rest[0];
  token.prefix = prefix == '`' ? PrefixKind::kGrave : prefix == '#' ? PrefixKind::kHash : PrefixKind::kNone;
  token.variable = static_cast<int32_t>(ev.rest[1] | (ev.rest[2] << 8));
  return true;
}

// The latest variable token wins, and its element is 0 until a closing bracket sets it. The
// whole_variable flag is left alone; only the start of a run clears it.
void RememberVariable(Evaluation& ev, const VariableToken& token) {
  ev.state.last_ref.variable = token.variable;
  ev.state.last_ref.element = 0;
  ev.state.last_ref.prefix = token.prefix;
}

// Every variable a token names must have a record.
bool VariableExists(Evaluation& ev, int32_t variable) {
  return FindVariable(ev.engine, variable) != nullptr;
}

// Puts the value of one element (or its reference) into `entry`.
int LoadElement(Evaluation& ev, EvalEntry& entry, int32_t variable, int64_t element, PrefixKind prefix) {
  Engine& engine = ev.engine;
  if (prefix != PrefixKind::kNone) {
    // With a prefix the entry gets a reference to the element instead of its value; for a system
    // variable that reference is 0.
    SetNumber(ev, entry, variable >= kFirstUserVariable ? MakeVariableRef(variable, element) : 0);
    return 0;
  }
  const VariableRecord* record = FindVariable(engine, variable);
  const VariableType type = record != nullptr ? record->type : VariableType::kNone;
  const bool system = variable < kFirstUserVariable;
  switch (type) {
    case VariableType::kInt:
      // System variables are read through getters, user variables straight from their element
      // storage.
      SetNumber(ev, entry, system ? GetSystemInt(engine, variable, element) : ReadIntElement(engine, variable, element));
      return 0;
    case VariableType::kReal:
      SetReal(ev, entry, system ? GetSystemReal(engine, variable, element) : ReadRealElement(engine, variable, element));
      return 0;
    case VariableType::kString: {
      if (system && IsIndirectSystemVariable(variable)) {
        // The element names another variable's element, which the
        // variable's own element storage has no room for: its text comes
        // straight from the getter.
        if (!SetString(ev.state, entry, GetSystemString(engine, variable, element))) return -1;
        return 0;
      }
      const std::string* text = ReadStringElement(engine, variable, element);
      // An element without a text reads as an empty string.
      if (!SetString(ev.state, entry, text != nullptr ? std::string_view(*text) : std::string_view())) return -1;
      return 0;
    }
    case VariableType::kNone:
      // A variable that has no type yet reads as 0.
      SetNumber(ev, entry, 0);
      return 0;
  }
  return 0;
}

// False only at the outer level of a declaration. Inside the declared name's bracket it is true
// again, so a variable used as a size is looked up and read normally.
bool OutsideDeclaration(const Evaluation& ev) { return !(ev.state.declaration_mode && ev.state.index_depth == 0); }

// "H": element 0 of a variable.
int OpVariable(Evaluation& ev) {
  VariableToken token;
  if (!ReadVariableToken(ev, token)) return ev.Fail(kBadExpressionTokenMessage);
  RememberVariable(ev, token);
  // Only the name was wanted, so nothing is pushed and last_ref is the whole outcome.
  if (!OutsideDeclaration(ev)) return 0;  // the declared variable may not exist yet
  if (!VariableExists(ev, token.variable)) return ev.Fail(kNoSuchVariableMessage);
  if (!Grow(ev)) return ev.Fail(kBadExpressionTokenMessage);
  return LoadElement(ev, ev.Top(), token.variable, 0, token.prefix);
}

// "V": opens an index bracket; its indices follow.
int OpOpenIndex(Evaluation& ev) {
  VariableToken token;
  if (!ReadVariableToken(ev, token)) return ev.Fail(kBadExpressionTokenMessage);
  RememberVariable(ev, token);
  if (OutsideDeclaration(ev) && !VariableExists(ev, token.variable)) return ev.Fail(kNoSuchVariableMessage);
  if (ev.state.index_depth >= kMaxIndexDepth) return ev.Fail(kBadExpressionTokenMessage);
  // Reserves the entry that OpCloseIndex later fills with the element's value. Its position is
  // kept in the frame, since everything above it will be an index.
  if (PushNumber(ev, 0) != 0) return -1;
  IndexFrame& frame = ev.state.frames[static_cast<size_t>(ev.state.index_depth)];
  frame.placeholder = static_cast<uint16_t>(ev.state.depth - 1u);
  frame.variable = token.variable;
  frame.prefix = token.prefix;
  // From here on arithmetic is in integers, until the matching bracket closes.
  ++ev.state.index_depth;
  return 0;
}

// "v": a whole variable, for commands that work on whole arrays.
int OpWholeVariable(Evaluation& ev) {
  VariableToken token;
  if (!ReadVariableToken(ev, token)) return ev.Fail(kBadExpressionTokenMessage);
  RememberVariable(ev, token);
  if (!VariableExists(ev, token.variable)) return ev.Fail(kNoSuchVariableMessage);
  ev.state.last_ref.whole_variable = true;
  return PushNumber(ev, 0);
}

int OpVariableDisabled(Evaluation& ev) {
  // Ends the run without a message; the flag lets the caller see that a variable was the reason.
  // InitExprOpTable clears it.
  ev.state.variables_disabled = true;
  return -1;
}

// The flat element of `indices` over the dimensions of `record`, each index
// checked against its dimension. False after a reported error.
bool FlatElement(Evaluation& ev, const VariableRecord& record, std::span<const int64_t> indices, int64_t& flat) {
  const size_t dimensions = static_cast<size_t>(std::max<int8_t>(record.dimension_count, 0));
  // Too many indices are an error, too few are not. A variable with 0 dimensions accepts only an
  // empty list and gives element 0.
  if (indices.size() > dimensions) {
    ev.Fail(kWrongIndexCountMessage);
    return false;
  }
  flat = 0;
  for (size_t k = 0; k < dimensions; ++k) {
    const uint32_t dimension = record.dims[k];
    // Indices the bracket does not give count as 0.
    const int64_t index = k < indices.size() ? indices[k] : 0;
    if (index < 0 || index >= static_cast<int64_t>(dimension)) {
      ev.Fail(kIndexOutOfRangeMessage);
      return false;
    }
    // The last index varies fastest. For dimensions 3 and 4, the indices 2 and 1 give 0 * 3 + 2 =
    // 2, then 2 * 4 + 1 = 9. As each index is below its dimension, the result stays below the
    // product of the dimensions.
    flat = flat * dimension + index;
  }
  return true;
}

// The element handed to an indirect system variable: again a reference,
// built from the reference in the first index and the indices after it.
bool IndirectElement(Evaluation& ev, std::span<const int64_t> indices, int64_t& element) {
  if (indices.empty()) {
    ev.Fail(kWrongIndexCountMessage);
    return false;
  }
  const int64_t reference = indices[0];
  if (indices.size() == 1) {
    // A single index is already a complete reference and passes unchanged, without a look at the
    // variable it names.
    element = reference;
    return true;
  }
  // The upper 32 bits hold the variable number, the lower 32 the element. The shift is done
  // unsigned so that no sign bits come in from the left.
  const int32_t target_number = static_cast<int32_t>(static_cast<uint64_t>(reference) >> 32);
  const VariableRecord* target = FindVariable(ev.engine, target_number);
  if (target == nullptr) {
    ev.Fail(kNoSuchVariableMessage);
    return false;
  }
  if (indices.size() == 2) {
    // With two indices the second replaces the element stored in the reference and is taken as a
    // flat element number.
    const int64_t index = indices[1];
    const uint32_t own_element = static_cast<uint32_t>(reference);
    // The range is checked here only for a target with one dimension, and only if the reference's
    // own element lies inside it; other targets take the index as given.
    if (target->dimension_count == 1 && own_element < target->dims[0] &&
        (index < 0 || index >= static_cast<int64_t>(target->dims[0]))) {
      ev.Fail(kIndexOutOfRangeMessage);
      return false;
    }
    element = MakeVariableRef(target_number, index);
    return true;
  }
  // From three indices on, those after the reference must match the target's dimension count
  // exactly; missing ones are not filled with 0 as they are for a plain variable.
  if (indices.size() - 1 != static_cast<size_t>(std::max<int8_t>(target->dimension_count, 0))) {
    ev.Fail(kWrongIndexCountMessage);
    return false;
  }
  int64_t flat;
  if (!FlatElement(ev, *target, indices.subspan(1), flat)) return false;
  element = MakeVariableRef(target_number, flat);
  return true;
}

// ")": closes the innermost bracket and puts the element it names where the
// bracket opened.
int OpCloseIndex(Evaluation& ev) {
  EvaluatorState& state = ev.state;
  if (state.index_depth <= 0) return ev.Fail(kBadExpressionTokenMessage);
  // Lowered before the element is loaded, so that its value is stored in the arithmetic of the
  // surrounding expression and not in the bracket's integers.
  --state.index_depth;
  const IndexFrame frame = state.frames[static_cast<size_t>(state.index_depth)];
  const size_t first = frame.placeholder + 1u;
  // Everything above the placeholder is an index. With the placeholder at position 0 and two
  // indices at 1 and 2, the depth is 3 and the count 3 - 1 = 2.
  const size_t count = state.depth - first;
  if (count > kMaxIndices) return ev.Fail(kWrongIndexCountMessage);
  // Each closing bracket replaces the list, so after a run it holds the indices of the bracket
  // closed last, which for nested brackets is the outer one.
  state.last_indices = {};
  for (size_t i = 0; i < count; ++i) {
    const EvalEntry& index = state.stack[first + i];
    if (index.string_slot != 0) return ev.Fail(kStringAndNumberMessage);
    // The integer field is the valid one, because an open bracket forces integer arithmetic.
    state.last_indices.values[i] = index.int_value;
  }
  state.last_indices.count = static_cast<uint8_t>(count);
  // A variable used inside the bracket has overwritten last_ref, so the one the bracket belongs to
  // is put back from the frame.
  state.last_ref.variable = frame.variable;
  state.last_ref.prefix = frame.prefix;
  // A declaration reads the indices as its dimension sizes.
  if (state.declaration_mode && state.index_depth == 0) return 0;

  const std::span<const int64_t> indices(state.last_indices.values.data(), count);
  int64_t element;
  // For these the first index is a reference, so their own dimensions say nothing about which
  // indices are allowed.
  if (IsIndirectSystemVariable(frame.variable)) {
    if (!IndirectElement(ev, indices, element)) return -1;
  } else {
    const VariableRecord* record = FindVariable(ev.engine, frame.variable);
    if (record == nullptr) return ev.Fail(kNoSuchVariableMessage);
    if (!FlatElement(ev, *record, indices, element)) return -1;
  }
  state.last_ref.element = element;
  // Drops the indices and leaves the placeholder on top, where the element's value then goes.
  state.depth = static_cast<uint16_t>(frame.placeholder + 1u);
  return LoadElement(ev, ev.Top(), frame.variable, element, frame.prefix);
}

// Serves the comma: each index simply stays on the stack until the bracket closes, so there is
// nothing to do between them.
int OpNothing(Evaluation&) { return 0; }
int OpUnknown(Evaluation& ev) { return ev.Fail(kBadExpressionTokenMessage); }

// --- The opcode tables --------------------------------------------------

struct OpTable {
  std::array<ExprOpHandler, 256> handlers;
};

// Runs at compile time. Every opcode starts as unknown, so a byte without a handler reports a bad
// token and no entry is left null.
constexpr OpTable MakeOpTable(bool variables_allowed) {
  OpTable table{};
  for (auto& handler : table.handlers) handler = OpUnknown;
  auto set = [&table](char opcode, ExprOpHandler handler) { table.handlers[static_cast<uint8_t>(opcode)] = handler; };
  set('M', OpStringLiteral);
  set('H', variables_allowed ? OpVariable : OpVariableDisabled);
  set('V', variables_allowed ? OpOpenIndex : OpVariableDisabled);
  set('v', variables_allowed ? OpWholeVariable : OpVariableDisabled);
  set(')', OpCloseIndex);
  set('B', OpIntLiteral<int8_t>);
  set('W', OpIntLiteral<int16_t>);
  set('I', OpIntLiteral<int32_t>);
  set('L', OpIntLiteral<int64_t>);
  set('F', OpRealLiteral);
  set('R', OpNegate);
  set('s', OpToString);
  set('i', OpToNumber);
  set('+', OpAdd);
  set('=', OpEquality<true>);
  set('!', OpEquality<false>);
  set('>', OpCompare<Greater<int64_t>, Greater<double>>);
  set('<', OpCompare<Less<int64_t>, Less<double>>);
  set('Z', OpCompare<GreaterEqual<int64_t>, GreaterEqual<double>>);
  set('S', OpCompare<LessEqual<int64_t>, LessEqual<double>>);
  set('-', OpArithmetic<IntSub, RealSub>);
  set('*', OpArithmetic<IntMul, RealMul>);
  set('/', OpArithmetic<IntDiv, RealDiv>);
  // In real arithmetic these keep the left operand: the compiler uses them
  // on integers only.
  set('%', OpArithmetic<IntRem, nullptr>);
  set('A', OpArithmetic<IntAnd, nullptr>);
  set('O', OpArithmetic<IntOr, nullptr>);
  set('^', OpArithmetic<IntXor, nullptr>);
  set('&', OpArithmetic<IntLogicalAnd, RealLogicalAnd>);
  set('|', OpArithmetic<IntLogicalOr, RealLogicalOr>);
  set(',', OpNothing);
  return table;
}

// The tables differ only in "H", "V" and "v"; RunExpression picks one by variables_allowed.
constexpr OpTable kOpsWithVariables = MakeOpTable(true);
constexpr OpTable kOpsWithoutVariables = MakeOpTable(false);

// --- Results ------------------------------------------------------------

const EvalEntry& Result(Engine& engine) { return engine.script->evaluator.stack[0]; }

size_t CopyStringResult(Engine& engine, std::span<char> buffer) {
  EvaluatorState& state = engine.script->evaluator;
  const EvalEntry& entry = state.stack[0];
  // A number result or an empty buffer gives 0 and leaves the buffer untouched, without a
  // terminator.
  if (entry.string_slot == 0 || buffer.empty()) return 0;
  const std::string_view text = EntryText(state, entry);
  const size_t length = SjisCutLength(text, buffer.size() - 1);
  std::memcpy(buffer.data(), text.data(), length);
  buffer[length] = '\0';
  return length;
}

// The three BadType functions fill row 0 of the table below. They report, ignore the tokens and
// return a zero result.
int64_t BadTypeInt(Engine& engine, ExprBytes) {
  ShowScriptError(engine, kBadExpressionTokenMessage, StopRun::kYes);
  return 0;
}
double BadTypeReal(Engine& engine, ExprBytes) {
  ShowScriptError(engine, kBadExpressionTokenMessage, StopRun::kYes);
  return 0.0;
}
size_t BadTypeString(Engine& engine, std::span<char>, ExprBytes) {
  ShowScriptError(engine, kBadExpressionTokenMessage, StopRun::kYes);
  return 0;
}

// Indexed by type, with the columns integer, real and text. Types 1 and 3 compute in integers, 2
// and 4 in reals, and only type 4 builds its texts in real arithmetic.
constexpr EvalEntryPoints kEvalByType[5] = {
    {BadTypeInt, BadTypeReal, BadTypeString},
    {EvalExprInt, EvalExprIntAsReal, EvalExprString},
    {EvalExprRealAsInt, EvalExprReal, EvalExprString},
    {EvalExprInt, EvalExprIntAsReal, EvalExprString},
    {EvalExprRealAsInt, EvalExprReal, EvalExprStringReal},
};

}  // namespace

NumberTextResult ParseNumberText(std::string_view text, NumberText& number) {
  // Only a lower-case "0x" at the very start counts; "0X1F" fails the character test further down.
  if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') {
    uint64_t value = 0;
    size_t digits = 0;
    for (size_t i = 2; i < text.size(); ++i) {
      const int digit = HexDigitValue(static_cast<uint8_t>(text[i]));
      // The first byte that is no hexadecimal digit ends the number, so "0x1F" and "0x1Fz" both
      // give 31.
      if (digit < 0) break;
      value = (value << 4) | static_cast<uint64_t>(digit);
      ++digits;
    }
    // Sixteen digits fill 64 bits, and leading zeros count towards them. All sixteen as F give -1
    // after the cast.
    if (digits == 0 || digits > 16) return NumberTextResult::kBadHex;
    number.integer = static_cast<int64_t>(value);
    return NumberTextResult::kInteger;
  }
  bool real = false;
  // Digits, "." and "-" pass at any place, so "1e5" and "+5" are refused while "5-3" goes through
  // and reads as 5. An empty text passes too and gives 0.
  for (char c : text) {
    if (c == '.') {
      real = true;
    } else if (!(c >= '0' && c <= '9') && c != '-') {
      return NumberTextResult::kNotANumber;
    }
  }
  // The C readers need a terminated copy; the text holds digits, "." and
  // "-" only, so it is short unless hostile, and then it is cut.
  char buffer[kStringSlotBytes];
  const size_t length = std::min(text.size(), sizeof buffer - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  if (real) {
    number.real = std::strtod(buffer, nullptr);
    return NumberTextResult::kReal;
  }
  // A number too large for 64 bits is held at the largest or smallest value by strtoll.
  number.integer = static_cast<int64_t>(std::strtoll(buffer, nullptr, 10));
  return NumberTextResult::kInteger;
}

// Resets the state, then runs the tokens in order until the end or the first failure: 0 or -1. The
// declaration mode and variables_allowed are not reset; they are settings the caller makes
// beforehand.
int RunExpression(Engine& engine, EvalMode mode, ExprBytes tokens) {
  EvaluatorState& state = engine.script->evaluator;
  state.mode = mode;
  // Makes the slots of the previous run free again, so texts from it must have been copied out by
  // now.
  state.next_slot = 1;
  state.depth = 0;
  state.index_depth = 0;
  state.last_indices = {};
  state.last_ref = {};
  // An expression that pushes nothing gives 0.
  state.stack[0] = {};
  const OpTable& ops = state.variables_allowed ? kOpsWithVariables : kOpsWithoutVariables;

  Evaluation ev{engine, state};
  size_t position = 0;
  while (position < tokens.size()) {
    // Comparing what is left, and not a sum of positions, keeps this test and the one below free
    // of overflow.
    if (tokens.size() - position < kTokenHeaderBytes) return ev.Fail(kBadExpressionTokenMessage);
    const uint8_t opcode = tokens[position];
    const size_t payload_length = tokens[position + 1] | (tokens[position + 2] << 8);
    const size_t payload_start = position + kTokenHeaderBytes;
    if (tokens.size() - payload_start < payload_length) return ev.Fail(kBadExpressionTokenMessage);
    state.token_position = position;
    // The handler sees everything up to the end of the expression, not only its own payload.
    ev.rest = tokens.subspan(payload_start);
    if (ops.handlers[opcode](ev) != 0) return -1;
    // The next token is found by the stated length, however much the handler read. A "B" token
    // with length 1 takes 3 + 1 = 4 bytes.
    position = payload_start + payload_length;
  }
  return 0;
}

// The status of the run is dropped, and after a failure the result is whatever entry 0 holds. A
// caller that must know about a failure uses RunExpression, as the naming of assignment targets
// does.
int64_t EvalExprInt(Engine& engine, ExprBytes tokens) {
  RunExpression(engine, EvalMode::kInt, tokens);
  return Result(engine).int_value;
}

// Only the final result is converted: 1/2*4 is 2 here, while EvalExprInt gives 0 for it.
int64_t EvalExprRealAsInt(Engine& engine, ExprBytes tokens) {
  RunExpression(engine, EvalMode::kReal, tokens);
  return RealToInt64(Result(engine).real_value);
}

// The reverse case: the whole expression is computed in integers, so 1/2 gives 0.0.
double EvalExprIntAsReal(Engine& engine, ExprBytes tokens) {
  RunExpression(engine, EvalMode::kInt, tokens);
  return static_cast<double>(Result(engine).int_value);
}

double EvalExprReal(Engine& engine, ExprBytes tokens) {
  RunExpression(engine, EvalMode::kReal, tokens);
  return Result(engine).real_value;
}

// Returns the bytes copied, without the terminator; a result that is a number gives 0.
size_t EvalExprString(Engine& engine, std::span<char> buffer, ExprBytes tokens) {
  RunExpression(engine, EvalMode::kStringInt, tokens);
  return CopyStringResult(engine, buffer);
}

size_t EvalExprStringReal(Engine& engine, std::span<char> buffer, ExprBytes tokens) {
  RunExpression(engine, EvalMode::kStringReal, tokens);
  return CopyStringResult(engine, buffer);
}

const EvalEntryPoints& EvalByType(uint8_t eval_type) {
  // Any other type falls to row 0, so the caller gets callable functions whatever the number.
  return kEvalByType[eval_type >= 1 && eval_type <= 4 ? eval_type : 0];
}

// The type only decides whether the value is accepted; the arithmetic is real in all four cases.
double EvalRealForAssignment(Engine& engine, uint8_t eval_type, ExprBytes tokens) {
  if (eval_type < 1 || eval_type > 4) return BadTypeReal(engine, tokens);
  return EvalExprReal(engine, tokens);
}

void InitExprOpTable(Engine& engine, bool variables_allowed) {
  // Takes effect with the next run, which chooses its handler table by this flag.
  engine.script->evaluator.variables_allowed = variables_allowed;
  engine.script->evaluator.variables_disabled = false;
}

int PushExprString(Engine& engine, size_t stack_position, std::string_view text) {
  EvaluatorState& state = engine.script->evaluator;
  if (stack_position >= kEvalStackSize) return -1;
  // Fills the given entry without changing the depth. The text uses one of the current run's
  // slots, so it lasts only until the next RunExpression starts counting from 1 again.
  return SetString(state, state.stack[stack_position], text) ? 0 : -1;
}

// Gives the new value of the target for an assignment operator; an unknown number leaves the
// target as it is.
int64_t ApplyIntOp(uint8_t op, int64_t target, int64_t value) {
  switch (op) {
    case 0: return value;
    case 1: return WrapAdd(target, value);
    case 2: return WrapSub(target, value);
    case 3: return WrapMul(target, value);
    // The fallback here is the target itself, so dividing 7 by 0 leaves 7, whereas the "/" token
    // in an expression gives 0.
    case 4: return WrapDiv(target, value, target);
    case 5: return WrapRem(target, value, target);
    case 6: return target & value;
    case 7: return target | value;
    case 8: return target ^ value;
    default: return target;
  }
}

double ApplyRealOp(uint8_t op, double target, double value) {
  // Remainder and the bit operators have no real form, so both sides are converted and the target
  // loses its fraction.
  const auto as_int = [](double x) { return RealToInt64(x); };
  switch (op) {
    case 0: return value;
    case 1: return target + value;
    case 2: return target - value;
    case 3: return target * value;
    case 4: return value != 0.0 ? target / value : target;
    case 5:
      if (value == 0.0) return target;
      // For 7.0 and 4.0 this is 3.0. The fallback covers a divisor that is not 0 as a real but
      // becomes 0 when converted.
      return static_cast<double>(WrapRem(as_int(target), as_int(value), as_int(target)));
    case 6: return static_cast<double>(as_int(target) & as_int(value));
    case 7: return static_cast<double>(as_int(target) | as_int(value));
    case 8: return static_cast<double>(as_int(target) ^ as_int(value));
    default: return target;
  }
}

void ApplyIntAssignOp(Engine& engine, int32_t variable, int64_t element, uint8_t op, int64_t value) {
  VariableRecord* record = FindVariable(engine, variable);
  // A missing variable, another type or an element out of range is passed over silently; any
  // message is up to the caller.
  if (record == nullptr || record->type != VariableType::kInt || !HasElement(*record, element)) return;
  // A reference into the variable's storage, so the assignment below changes the element itself.
  int64_t& target = record->ints[static_cast<size_t>(element)];
  target = ApplyIntOp(op, target, value);
}

void ApplyRealAssignOp(Engine& engine, int32_t variable, int64_t element, uint8_t op, double value) {
  VariableRecord* record = FindVariable(engine, variable);
  // The same rule as for integers: the type must match exactly, and nothing is converted on the
  // way in.
  if (record == nullptr || record->type != VariableType::kReal || !HasElement(*record, element)) return;
  double& target = record->reals[static_cast<size_t>(element)];
  target = ApplyRealOp(op, target, value);
}

}  // namespace qv
