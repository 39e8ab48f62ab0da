/*
 * Implements the script commands that declare, assign and query variables, along with a few that
 * add to the message text or change run settings. Most handlers fetch their arguments through
 * FetchCommandArgs and read them from slots; assignment takes the compiled argument bytes
 * directly. Declarations and assignments first run the expression that names the target, which
 * leaves the variable, element and indices in the evaluator's state. That state is wiped by the
 * next run, so it has to be used or copied before the value expression is evaluated.
 * InstallDeclareCommands enters the handlers in the command table.
 */
#include "script/declare_commands.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/sjis.h"
#include "core/engine.h"
#include "core/messages.h"
#include "script/command_args.h"
#include "script/evaluator.h"
#include "script/interpreter.h"
#include "script/label_table.h"
#include "script/script_state.h"
#include "script/system_variables.h"
#include "script/text_style.h"
#include "script/variables.h"

namespace qv {
namespace {

// The buffers a declaration or an assignment evaluates a text into.
constexpr size_t kValueTextBytes = 4096;
// The label test copies the name into a buffer of this size.
constexpr size_t kLabelNameBytes = 1024;
// The longest value text the message text accepts at once.
constexpr size_t kMaxValueText = 1024;

// Evaluates the expression that names a variable in the integer
// arithmetic of its EvalType; false when it failed (reported), so that
// nothing is written through a half-named element.
[[nodiscard]] bool NameVariable(Engine& engine, uint8_t eval_type, ExprBytes tokens) {
  // Types outside 1 to 4 map to EvalByType's error entry, so the call below raises the message
  // without running any token.
  if (eval_type < 1 || eval_type > 4) {
    EvalByType(eval_type).to_int(engine, tokens);  // reports the type
    return false;
  }
  // Types 2 and 4 run in real arithmetic, 1 and 3 in integer. Indices come out the same either
  // way, because the evaluator switches to integers while a bracket is open.
  const EvalMode mode = eval_type == 2 || eval_type == 4 ? EvalMode::kReal : EvalMode::kInt;
  return RunExpression(engine, mode, tokens) == 0;
}

// --- declarations -----------------------------------------------------

// Evaluates the declared name in declaration mode and shapes its record
// from the bracket's values; nullptr when the name names no variable.
VariableRecord* ShapeDeclaredVariable(Engine& engine, ExprBytes name, std::array<uint32_t, kMaxDimensions>& old_dims,
                                      int8_t& old_count) {
  EvaluatorState& state = engine.script->evaluator;
  // In this mode the evaluator neither requires the variable to exist nor checks the outermost
  // bracket against its dimensions. A declared name with the bracket (3, 4) therefore leaves 3 and
  // 4 in last_indices instead of naming an element.
  state.declaration_mode = true;
  const bool named = NameVariable(engine, 1, name);
  // Cleared before any return: RunExpression does not reset the flag, and if it stayed on, the
  // next expression would take its outer bracket for a list of sizes.
  state.declaration_mode = false;
  VariableRecord* record = FindVariable(engine, state.last_ref.variable);
  if (!named || record == nullptr) return nullptr;
  // The old shape goes back to Declare, which restores it when the new type or shape is refused.
  old_dims = record->dims;
  old_count = record->dimension_count;
  const LastIndexList& indices = state.last_indices;
  // A name without a bracket has no indices and ends up with 0 dimensions; a longer list than
  // kMaxDimensions is cut.
  record->dimension_count = static_cast<int8_t>(std::min<int>(indices.count, kMaxDimensions));
  // Cleared first, so that the sizes beyond the new dimension count are 0 and not left over from
  // an earlier declaration.
  record->dims = {};
  for (int i = 0; i < record->dimension_count; ++i) {
    record->dims[static_cast<size_t>(i)] = static_cast<uint32_t>(indices.values[static_cast<size_t>(i)]);
  }
  return record;
}

// Shared body of the three declarations. The record gets its new dimensions first, then the value
// is evaluated, then the type setter runs and decides whether both are accepted. A missing name
// argument is skipped without failing; a name that has no record fails.
[[nodiscard]] int Declare(Engine& engine, int command, VariableType type) {
  if (FetchCommandArgs(engine, command) != 0) return kFailed;
  const ArgSlot* name = FindArg(engine, 0);
  if (name == nullptr) return kNextInstruction;
  const ArgSlot* value = FindArg(engine, 1);
  // Without a value argument the expression is empty. RunExpression then executes no token and
  // yields 0 or an empty text, which becomes the value handed to the setter.
  const ExprBytes value_expr = value != nullptr ? value->raw : ExprBytes{};
  const uint8_t eval_type = value != nullptr ? value->descriptor.eval_type : 1;

  std::array<uint32_t, kMaxDimensions> old_dims{};
  int8_t old_count = 0;
  // Has to come before the value is evaluated, since that run resets last_indices and last_ref,
  // from which the shape and the record are taken.
  VariableRecord* record = ShapeDeclaredVariable(engine, name->raw, old_dims, old_count);
  if (record == nullptr) return kFailed;

  int result = 0;
  switch (type) {
    case VariableType::kInt:
      result = SetIntVarType(engine, *record, EvalByType(eval_type).to_int(engine, value_expr));
      break;
    case VariableType::kReal:
      result = SetRealVarType(engine, *record, EvalByType(eval_type).to_real(engine, value_expr));
      break;
    // The callers pass only the integer, real and string types, so this is the string case.
    default: {
      std::array<char, kValueTextBytes> text{};
      // Numbers inside the text are worked out by EvalExprString whatever eval_type says, while an
      // assignment picks its text function through EvalByType.
      const size_t length = EvalExprString(engine, text, value_expr);
      result = SetStringVarType(engine, *record, std::string_view(text.data(), length));
      break;
    }
  }
  // A refused shape leaves the variable as it was, dimensions included, so
  // that its shape keeps matching its elements.
  if (result != 0) {
    record->dims = old_dims;
    record->dimension_count = old_count;
  }
  return result != 0 ? kFailed : kNextInstruction;
}

// --- assignment -----------------------------------------------------------

struct RawArg {
  ArgDescriptor descriptor;
  // A view into the instruction's data area; it owns no bytes.
  ExprBytes expression;
};

// Argument `position` of the running instruction as compiled; an argument
// that is not there, or whose expression lies outside the data area, is an
// empty expression.
RawArg RawArgument(const Engine& engine, size_t position) {
  const InstructionArgs args = CurrentInstructionArgs(engine);
  RawArg raw;
  // Descriptors lie back to back, so argument 1 begins exactly one descriptor size into the block.
  const size_t start = position * kArgDescriptorBytes;
  if (args.descriptors.size() < start + kArgDescriptorBytes) return raw;
  raw.descriptor = ReadArgDescriptor(args.descriptors.subspan(start).first<kArgDescriptorBytes>());
  const ArgDescriptor& d = raw.descriptor;
  // The offset is tested first so that the subtraction cannot wrap below zero. With a data area of
  // 100 bytes, offset 90 and length 20, the test 20 <= 10 fails and the expression stays empty.
  if (d.offset <= args.data_area.size() && d.length <= args.data_area.size() - d.offset) {
    raw.expression = args.data_area.subspan(d.offset, d.length);
  }
  return raw;
}

// Returns kFailed itself, so a caller can report and leave in one statement.
[[nodiscard]] int ReportWrongType(Engine& engine) {
  ShowScriptError(engine, kWrongVariableTypeMessage, StopRun::kYes);
  return kFailed;
}

// Uses the same setters as a declaration, but with the type and dimensions the record already has.
// A result other than 0 means failure, which CmdAssign turns into kFailed.
[[nodiscard]] int AssignWholeVariable(Engine& engine, VariableRecord& record, const RawArg& value) {
  const EvalEntryPoints& eval = EvalByType(value.descriptor.eval_type);
  switch (record.type) {
    case VariableType::kInt: return SetIntVarType(engine, record, eval.to_int(engine, value.expression));
    case VariableType::kReal: return SetRealVarType(engine, record, eval.to_real(engine, value.expression));
    case VariableType::kString: {
      std::array<char, kValueTextBytes> text{};
      const size_t length = eval.to_string(engine, text, value.expression);
      return SetStringVarType(engine, record, std::string_view(text.data(), length));
    }
    default: return ReportWrongType(engine);
  }
}

// s = t and s += t. The append bounds the result by the compiled length of
// t's expression; the value is evaluated into what is left of the buffer,
// so a longer text is cut rather than written past it.
[[nodiscard]] int AssignStringElement(Engine& engine, const LastVariableRef& target, uint8_t op, const RawArg& value) {
  const EvalEntryPoints& eval = EvalByType(value.descriptor.eval_type);
  std::array<char, kValueTextBytes> text{};
  if (op == 0) {
    const size_t length = eval.to_string(engine, text, value.expression);
    WriteStringElement(engine, target.variable, target.element, std::string_view(text.data(), length));
    return kNextInstruction;
  }
  // Texts know only operator 0, plain assignment, and 1, append; the other numbers report the
  // wrong type before anything is evaluated.
  if (op != 1) return ReportWrongType(engine);
  const std::string* current = ReadStringElement(engine, target.variable, target.element);
  // The bound leaves room for the terminator: with 4000 bytes present, a compiled length of 95
  // goes on, while 96 reaches 4096 and leaves the element unchanged without a message.
  if (current == nullptr || current->size() + value.descriptor.length >= kValueTextBytes) {
    return kNextInstruction;
  }
  const std::string before = *current;  // the evaluation may read the element
  std::copy(before.begin(), before.end(), text.begin());
  // Evaluates directly behind the old text. If that has 4000 bytes, the evaluator sees a buffer of
  // 96 and writes at most 95 bytes and a terminator.
  const size_t added = eval.to_string(engine, std::span<char>(text).subspan(before.size()), value.expression);
  WriteStringElement(engine, target.variable, target.element, std::string_view(text.data(), before.size() + added));
  return kNextInstruction;
}

[[nodiscard]]
int AssignSystemVariable(Engine& engine, const VariableRecord& record, const LastVariableRef& target, uint8_t op,
                         const RawArg& value) {
  // The record's type decides in which form the value is evaluated; storing it and any effect of
  // the change are left to the AssignSystem functions. Only the two numeric ones are given the
  // operator.
  const EvalEntryPoints& eval = EvalByType(value.descriptor.eval_type);
  switch (record.type) {
    case VariableType::kInt:
      return AssignSystemInt(engine, target.variable, target.element, op, eval.to_int(engine, value.expression));
    case VariableType::kReal:
      return AssignSystemReal(engine, target.variable, target.element, op, eval.to_real(engine, value.expression));
    case VariableType::kString: {
      std::array<char, kValueTextBytes> text{};
      const size_t length = eval.to_string(engine, text, value.expression);
      return AssignSystemString(engine, target.variable, target.element, std::string_view(text.data(), length));
    }
    default: return kNextInstruction;
  }
}

// --- message text ---------------------------------------------------------

bool IsDoubleByteAt(std::string_view text, size_t i) {
  // A lead byte that ends the text counts as a single byte, so a caller stepping by 2 stays inside
  // the text.
  return IsSjisLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size();
}

// --- variable info --------------------------------------------------------

// The character count of a text, a double-byte character counting one.
int64_t CountCharacters(std::string_view text) {
  int64_t count = 0;
  // The bytes 0x82 0xA0 0x41 count as 2 characters: one step of 2 bytes, then one of 1.
  for (size_t i = 0; i < text.size(); i += IsDoubleByteAt(text, i) ? 2 : 1) ++count;
  return count;
}

// A double-byte character gives lead * 256 + trail, so 0x82 0xA0 is 130 * 256 + 160 = 33440. An
// empty text gives 0. The cast through uint8_t keeps bytes above 0x7F from turning negative where
// char is signed.
int64_t FirstCharacterCode(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](size_t i) { return static_cast<int64_t>(static_cast<uint8_t>(text[i])); };
  return IsDoubleByteAt(text, 0) ? byte(0) * 256 + byte(1) : byte(0);
}

// Keyword 14: the first element from the start index on, below the first
// dimension, that equals the keyword's value; -1 when none.
int64_t FindElement(Engine& engine, const VariableRecord& record, const LastVariableRef& source) {
  // The search runs over flat elements but stops at the first dimension: in a 3 by 4 array only
  // elements 0 to 2 are looked at.
  const int64_t end = std::min<int64_t>(record.dims[0], static_cast<int64_t>(record.element_count));
  const int64_t start = std::max<int64_t>(ArgValue(engine, 20), 0);
  const int64_t v = source.variable;
  for (int64_t t = start; t < end; ++t) {
    switch (record.type) {
      case VariableType::kInt:
        // The value to look for arrives under a keyword of its own per type: 17 for integers, 18
        // for reals, 19 for texts.
        if (ReadIntElement(engine, v, t) == ArgValue(engine, 17)) return t;
        break;
      case VariableType::kReal:
        if (ReadRealElement(engine, v, t) == static_cast<double>(ArgValue(engine, 18))) return t;
        break;
      case VariableType::kString: {
        const std::string* text = ReadStringElement(engine, v, t);
        if (text != nullptr && *text == ArgText(engine, 19)) return t;
        break;
      }
      default: return 0;
    }
  }
  // Reached when nothing matched or the range was empty. An untyped variable answers 0 here as it
  // does inside the loop.
  return record.type == VariableType::kNone ? 0 : -1;
}

// Keyword 15: the smallest string element from the start index to the end
// index (both inclusive, the end held to the last element); -1 when the
// range holds none.
int64_t SmallestElement(Engine& engine, const VariableRecord& record, const LastVariableRef& source) {
  // With no elements this is -1, which holds the end below the start, so the loop does not run and
  // the answer is -1.
  const int64_t last = static_cast<int64_t>(record.element_count) - 1;
  const int64_t end =
      std::min(HasArg(engine, 21) ? ArgValue(engine, 21) : static_cast<int64_t>(record.dims[0]) - 1, last);
  int64_t best = -1;
  std::string_view best_text;
  for (int64_t t = std::max<int64_t>(ArgValue(engine, 20), 0); t <= end; ++t) {
    const std::string* text = ReadStringElement(engine, source.variable, t);
    // A text that cannot be read counts as empty and so sorts before every non-empty one.
    const std::string_view current = text != nullptr ? std::string_view(*text) : std::string_view();
    // The first element in range is taken whatever it holds; after that the strict comparison
    // keeps the earliest of equal texts. Order is by unsigned byte value, so "B" (0x42) comes
    // before "a" (0x61).
    if (best < 0 || current < best_text) {
      best = t;
      best_text = current;
    }
  }
  return best;
}

}  // namespace

// The three commands differ only in the number whose arguments are fetched and in the type they
// give the variable.
int CmdDeclareInt(Engine& engine) { return Declare(engine, kCommandDeclareInt, VariableType::kInt); }
int CmdDeclareReal(Engine& engine) { return Declare(engine, kCommandDeclareReal, VariableType::kReal); }
int CmdDeclareString(Engine& engine) { return Declare(engine, kCommandDeclareString, VariableType::kString); }

// Names the target first and evaluates the value afterwards, inside the branch for the target's
// type, because that type decides how the value is computed.
int CmdAssign(Engine& engine) {
  const RawArg target_arg = RawArgument(engine, 0);
  const RawArg value = RawArgument(engine, 1);
  if (!NameVariable(engine, target_arg.descriptor.eval_type, target_arg.expression)) return kFailed;
  // A copy, because evaluating the value starts a new run that resets last_ref.
  const LastVariableRef target = engine.script->evaluator.last_ref;
  // The operator is stored with the target argument, not with the value.
  const uint8_t op = target_arg.descriptor.assign_op;
  VariableRecord* record = FindVariable(engine, target.variable);
  if (record == nullptr) return kNextInstruction;

  // Numbers below kFirstUserVariable are system variables. They go through their own setters, and
  // naming one as a whole is passed over.
  if (target.variable < kFirstUserVariable) {
    return target.whole_variable ? kNextInstruction : AssignSystemVariable(engine, *record, target, op, value);
  }
  if (target.whole_variable) {
    return AssignWholeVariable(engine, *record, value) != 0 ? kFailed : kNextInstruction;
  }
  switch (record->type) {
    case VariableType::kInt:
      // An element outside the variable is dropped silently by ApplyIntAssignOp, though the value
      // has been evaluated by then.
      ApplyIntAssignOp(engine, target.variable, target.element, op,
                       EvalByType(value.descriptor.eval_type).to_int(engine, value.expression));
      return kNextInstruction;
    case VariableType::kReal:
      // The value is computed in real arithmetic even if it was compiled as an integer expression,
      // so assigning 1/2 to a real element stores 0.5; EvalByType(1).to_real would give 0.
      ApplyRealAssignOp(engine, target.variable, target.element, op,
                        EvalRealForAssignment(engine, value.descriptor.eval_type, value.expression));
      return kNextInstruction;
    case VariableType::kString: return AssignStringElement(engine, target, op, value);
    default: return ReportWrongType(engine);
  }
}

int CmdAppendText(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandAppendText) != 0) return kFailed;
  const ArgSlot* arg = FindArg(engine, 0);
  const ExprBytes raw = arg != nullptr ? arg->raw : ExprBytes{};
  // The argument's bytes are the text itself, not an expression, so nothing is evaluated here.
  const std::string_view text(reinterpret_cast<const char*>(raw.data()), raw.size());
  TextStyle& message = engine.script->text_style;
  // Both the text buffer and the class buffer are checked before the first character is added, so
  // a text that does not fit leaves the message untouched.
  if (message.length + text.size() >= kMessageTextBytes - 1 ||
      !ClassBufferHasRoom(message, static_cast<size_t>(CountCharacters(text)))) {
    ShowScriptError(engine, kMessageTextFullMessage, StopRun::kYes);
    return kFailed;
  }
  for (size_t i = 0; i < text.size();) {
    const size_t n = IsDoubleByteAt(text, i) ? 2 : 1;
    AppendMessageChar(message, text.substr(i, n), n == 2 ? kDoubleByteClass : kOneByteClass);
    i += n;
  }
  return kNextInstruction;
}

int CmdAppendValueText(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandAppendValueText) != 0) return kFailed;
  const ArgSlot* arg = FindArg(engine, 0);
  const ExprBytes raw = arg != nullptr ? arg->raw : ExprBytes{};
  std::array<char, kValueTextBytes> buffer{};
  size_t length = 0;
  // A missing argument becomes type 0, which falls to the default and appends an empty text.
  switch (arg != nullptr ? arg->descriptor.eval_type : 0) {
    case 1: {
      const auto value = static_cast<long long>(EvalExprInt(engine, raw));
      const int written = std::snprintf(buffer.data(), buffer.size(), "%lld", value);
      length = static_cast<size_t>(std::max(written, 0));
      break;
    }
    case 2: {
      const int written = std::snprintf(buffer.data(), buffer.size(), "%f", EvalExprReal(engine, raw));
      // snprintf returns the length it wanted to write, which can exceed the buffer, or a negative
      // number on error; the result is held to what the buffer really contains.
      length = std::min(static_cast<size_t>(std::max(written, 0)), buffer.size() - 1);
      break;
    }
    case 3: length = EvalExprString(engine, buffer, raw); break;
    default: break;  // a string in real arithmetic shows nothing
  }
  TextStyle& message = engine.script->text_style;
  const std::string_view text(buffer.data(), length);
  // The limit is one byte tighter than in CmdAppendText. As there, nothing has been appended yet
  // when it fails.
  if (message.length + length >= kMessageTextBytes - 2 ||
      !ClassBufferHasRoom(message, static_cast<size_t>(CountCharacters(text)))) {
    ShowScriptError(engine, kMessageTextFullMessage, StopRun::kYes);
    return kFailed;
  }
  if (length > kMaxValueText) {
    ShowScriptError(engine, kValueTextTooLongMessage, StopRun::kYes);
    return kFailed;
  }
  for (size_t i = 0; i < text.size();) {
    if (IsDoubleByteAt(text, i)) {
      AppendMessageChar(message, text.substr(i, 2), kDoubleByteClass);
      i += 2;
      continue;
    }
    // The index moves on here already, which is why the character is taken from i - 1 below.
    const auto byte = static_cast<uint8_t>(text[i++]);
    // Control characters and single-byte kana show as spaces.
    AppendMessageChar(message, byte >= 0x20 && byte <= 0x7E ? std::string_view(&text[i - 1], 1) : std::string_view(" "),
                      kOneByteClass);
  }
  return kNextInstruction;
}

int CmdEnd(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandEnd) != 0) return kFailed;
  // Without the keyword the restart flag keeps its value. Only the low byte counts, so 256 means
  // no restart.
  if (HasArg(engine, 0)) engine.run.flags.restart = (ArgValue(engine, 0) & 0xFF) != 0;
  // The handler itself just sets the flag and returns like any other command.
  engine.run.flags.quit = true;
  return kNextInstruction;
}

int CmdCommandSwitches(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandSwitches) != 0) return kFailed;
  auto& switches = engine.script->declare.command_switches;
  // Keyword n + 2 switches command n; keyword ids end at 99.
  for (int command = 1; command + 2 < kKeywordIdCount; ++command) {
    // Switches whose keyword is absent keep their value.
    if (HasArg(engine, command + 2)) {
      // Only the low byte is stored, so 256 switches a command off just as 0 does.
      switches[static_cast<size_t>(command)] = static_cast<uint8_t>(ArgValue(engine, command + 2));
    }
  }
  return kNextInstruction;
}

int CmdFrameRate(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandFrameRate) != 0) return kFailed;
  FrameRateSettings& rate = engine.frame.rate;
  // Each setting changes only when its keyword is given.
  if (HasArg(engine, 0)) rate.frames_per_second = static_cast<int32_t>(ArgValue(engine, 0));
  if (HasArg(engine, 1)) rate.skipping_allowed = static_cast<int32_t>(ArgValue(engine, 1));
  return kNextInstruction;
}

int CmdLabelExists(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandLabelExists) != 0) return kFailed;
  // Names are compared by at most 1023 bytes, leaving one of the buffer's 1024 for a terminator.
  const std::string_view name = ArgText(engine, 0).substr(0, kLabelNameBytes - 1);
  const ArgSlot* result = FindArg(engine, 1);
  // Keyword 2 is needed only to be present; its value is not read. Without it, or without a result
  // variable, nothing is written.
  if (!HasArg(engine, 2) || result == nullptr) return kNextInstruction;
  const int64_t found = FindLabel(engine.script->project.labels, name) >= 0 ? 1 : 0;
  const VariableRecord* record = FindVariable(engine, result->variable.variable);
  if (record == nullptr || !HasElement(*record, result->variable.element)) return kNextInstruction;
  const int written = WriteNumberElement(engine, result->variable.variable, result->variable.element, found);
  return written != 0 ? kFailed : kNextInstruction;
}

// Looks for the query keywords in rising order, and the first one present answers and ends the
// command. Keywords 14 and 15 are the exception: after a successful answer they let the later ones
// run, which then overwrite the same result.
int CmdVariableInfo(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandVariableInfo) != 0) return kFailed;
  const ArgSlot* source_arg = FindArg(engine, 0);
  const ArgSlot* result_arg = FindArg(engine, 1);
  if (source_arg == nullptr || result_arg == nullptr) return kNextInstruction;
  const LastVariableRef source = source_arg->variable;
  const LastVariableRef result = result_arg->variable;
  const VariableRecord* record = FindVariable(engine, source.variable);
  if (record == nullptr) return kNextInstruction;

  // Answers go through the number writer: a real result converts, a string
  // result reports 101140, an element outside the variable is skipped.
  const auto answer = [&](int64_t value) {
    const VariableRecord* target = FindVariable(engine, result.variable);
    if (target == nullptr || !HasElement(*target, result.element)) return kNextInstruction;
    return WriteNumberElement(engine, result.variable, result.element, value) != 0 ? kFailed : kNextInstruction;
  };
  const bool is_string = record->type == VariableType::kString;
  // The view points into the element's own string and holds only until that element is written.
  const auto source_text = [&]() -> std::string_view {
    const std::string* text = ReadStringElement(engine, source.variable, source.element);
    return text != nullptr ? std::string_view(*text) : std::string_view();
  };
  const auto not_a_string = [&] {
    ShowScriptError(engine, kNotAStringMessage, StopRun::kYes);
    return kFailed;
  };

  if (HasArg(engine, 2)) return answer(static_cast<int64_t>(record->type));
  if (HasArg(engine, 3)) {
    if (!is_string) return not_a_string();
    const std::string_view text = source_text();
    // An empty text has no first byte to classify, so this is an error whose message names the
    // command and the keyword.
    if (text.empty()) {
      const KeywordInfo* keyword = FindKeyword(engine.script->commands, kCommandVariableInfo, 3);
      ShowScriptErrorF(engine, kEmptyStringCharKindMessage, StopRun::kYes,
                       CommandName(engine.script->commands, kCommandVariableInfo),
                       keyword != nullptr ? std::string_view(keyword->name) : std::string_view());
      return kFailed;
    }
    return answer(IsSjisLeadByte(static_cast<uint8_t>(text[0])) ? 2 : 1);
  }
  if (HasArg(engine, 4)) return answer(record->dimension_count);
  for (int d = 0; d < kMaxDimensions; ++d) {
    // Keyword 5 gives the first dimension's size, 6 the second and so on. Dimensions a declaration
    // did not use were cleared to 0 and answer 0.
    if (HasArg(engine, 5 + d)) return answer(record->dims[static_cast<size_t>(d)]);
  }
  if (HasArg(engine, 13)) return is_string ? answer(CountCharacters(source_text())) : not_a_string();
  if (HasArg(engine, 14) && answer(FindElement(engine, *record, source)) != 0) return kFailed;
  // On a variable that is not a string this keyword is passed over without a message, whereas 13
  // and 16 report an error.
  if (HasArg(engine, 15) && is_string && answer(SmallestElement(engine, *record, source)) != 0) return kFailed;
  if (HasArg(engine, 16)) return is_string ? answer(FirstCharacterCode(source_text())) : not_a_string();
  return kNextInstruction;
}

namespace {

// A command whose arguments are fetched and range-checked, then ignored.
template <int kCommand>
int CmdFetchAndIgnore(Engine& engine) {
  // The command number is a template parameter so that each instance has the plain handler
  // signature and can be stored in the table.
  return FetchCommandArgs(engine, kCommand) != 0 ? kFailed : kNextInstruction;
}

}  // namespace

// Sets only the entries named here and leaves the rest of the table as it was.
void InstallDeclareCommands(CommandHandlerTable& handlers) {
  handlers[kCommandEnd] = CmdEnd;
  handlers[kCommandSwitches] = CmdCommandSwitches;
  handlers[kCommandDeclareReal] = CmdDeclareReal;
  handlers[kCommandFrameRate] = CmdFrameRate;
  handlers[kCommandDeclareInt] = CmdDeclareInt;
  handlers[kCommandNop] = NoOpHandler;
  handlers[kCommandLabelExists] = CmdLabelExists;
  handlers[kCommandAssign] = CmdAssign;
  handlers[kCommandDeclareString] = CmdDeclareString;
  handlers[kCommandVariableInfo] = CmdVariableInfo;
  handlers[kCommandAppendText] = CmdAppendText;
  handlers[kCommandAppendValueText] = CmdAppendValueText;
  handlers[kCommandNop15] = CmdFetchAndIgnore<kCommandNop15>;
  handlers[kCommandNop99] = CmdFetchAndIgnore<kCommandNop99>;
  handlers[kCommandNop101] = CmdFetchAndIgnore<kCommandNop101>;
}

}  // namespace qv
