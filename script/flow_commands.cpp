#include "script/flow_commands.h"

#include <array>
#include <new>

#include "core/engine.h"
#include "core/messages.h"
#include "core/object_tree.h"
#include "script/command_args.h"
#include "script/evaluator.h"
#include "script/interpreter.h"
#include "script/label_table.h"
#include "script/script_file.h"
#include "script/script_files.h"
#include "script/script_state.h"
#include "script/system_variable_numbers.h"
#include "script/task_context.h"

namespace qv {

namespace sv = system_variable;

namespace {

constexpr size_t kLabelNameBytes = 4096;

// Descriptor `position` of an instruction, read directly: IF, ELSE-IF and
// LOOP keep their targets in the length fields, and the loader stores
// resolved labels in descriptors. Absent descriptors read as zero.
ArgDescriptor Descriptor(const InstructionArgs& args, size_t position) {
  const size_t at = position * kArgDescriptorBytes;
  if (args.descriptors.size() < at + kArgDescriptorBytes) return {};
  return ReadArgDescriptor(args.descriptors.subspan(at).first<kArgDescriptorBytes>());
}

// The expression a descriptor names; nothing when it lies outside the data
// area.
ExprBytes ExpressionOf(const ArgDescriptor& descriptor, const InstructionArgs& args) {
  if (descriptor.offset > args.data_area.size() || descriptor.length > args.data_area.size() - descriptor.offset) {
    return {};
  }
  return args.data_area.subspan(descriptor.offset, descriptor.length);
}

// Looks a label up by the name an expression gives. -1 after reporting it.
[[nodiscard]] int LabelByName(Engine& engine, ExprBytes expression) {
  std::array<char, kLabelNameBytes> name{};
  const size_t length = EvalExprString(engine, name, expression);
  const std::string_view label(name.data(), length);
  const int index = FindLabel(engine.script->project.labels, label);
  if (index < 0) ShowScriptErrorF(engine, kLabelNotFoundMessage, StopRun::kYes, label);
  return index;
}

// The label a jump names: resolved when the file was loaded, or looked up
// by the name its expression gives now. -1 after the report.
[[nodiscard]] int JumpLabel(Engine& engine) {
  const InstructionArgs args = CurrentInstructionArgs(engine);
  const ArgDescriptor first = Descriptor(args, 0);
  if (first.length >= kResolvedJumpLabel) {
    const uint32_t index = first.length - kResolvedJumpLabel;
    if (index < engine.script->project.labels.labels.size()) return static_cast<int>(index);
  }
  return LabelByName(engine, ExpressionOf(first, args));
}

// The running task with its script file; null when there is none.
TaskContext* RunningTask(Engine& engine) {
  TaskContext* task = engine.script->interpreter.current_task;
  return task != nullptr && task->script != nullptr ? task : nullptr;
}

int64_t EvalCondition(Engine& engine, const InstructionArgs& args) {
  const ArgDescriptor condition = Descriptor(args, 0);
  return EvalByType(condition.eval_type).to_int(engine, ExpressionOf(condition, args));
}

int32_t Target(const ArgDescriptor& descriptor) { return static_cast<int32_t>(descriptor.length); }

// The stack entry at `depth`, made the first time it is reached (a jump
// into a block can reach a depth no IF or LOOP has made). Null after
// reporting 100010, or 900000 for a depth outside the stack (only damaged
// data, such as a restored task, can give one).
template <typename Entry>
Entry* StackEntry(Engine& engine, std::array<std::unique_ptr<Entry>, kMaxStackDepth>& stack, int depth) {
  if (depth < 0 || depth >= kMaxStackDepth) {
    ShowScriptError(engine, kInternalErrorMessage, StopRun::kYes);
    return nullptr;
  }
  std::unique_ptr<Entry>& entry = stack[static_cast<size_t>(depth)];
  if (!entry) {
    entry.reset(new (std::nothrow) Entry{});
    if (!entry) ShowScriptErrorF(engine, kOutOfMemoryMessage, StopRun::kYes);
  }
  return entry.get();
}

// Reports that a stack would reach its limit: the command's name twice and
// the limit.
[[nodiscard]] int ReportTooDeep(Engine& engine, int command) {
  const std::string_view name = CommandName(engine.script->commands, command);
  ShowScriptErrorF(engine, kNestingTooDeepMessage, StopRun::kYes, name, name, int64_t{kMaxStackDepth});
  return kFailed;
}

// Reports a block or loop command without the block or loop it needs.
[[nodiscard]] int ReportNoOpen(Engine& engine, int command, int opener) {
  const CommandTable& commands = engine.script->commands;
  const std::string_view name = CommandName(commands, command);
  ShowScriptErrorF(engine, kNoOpenBlockMessage, StopRun::kYes, name, name, CommandName(commands, opener));
  return kFailed;
}

// The level count of 46, 47, 56 and 57: keyword 0, 1 when absent; a count
// of 0 or less makes the command do nothing.
enum class Levels { kFetchFailed, kNothing, kGiven };
[[nodiscard]] Levels FetchLevels(Engine& engine, int command, int64_t& levels) {
  if (FetchCommandArgs(engine, command) != 0) return Levels::kFetchFailed;
  levels = ArgValue(engine, 0, 1);
  return levels <= 0 ? Levels::kNothing : Levels::kGiven;
}

// Leave (46) and repeat (47): the n-th open block counted from the
// innermost is the target. Leaving goes to its block end, which closes it;
// repeating goes back to its IF, which opens it again. Either way the loop
// depth returns to the one at the IF.
[[nodiscard]] int LeaveBlocks(Engine& engine, int command, bool repeat) {
  TaskContext* task = RunningTask(engine);
  if (task == nullptr) return kFailed;
  int64_t levels = 0;
  const Levels given = FetchLevels(engine, command, levels);
  if (given != Levels::kGiven) return given == Levels::kNothing ? kNextInstruction : kFailed;
  // The blocks below the target stay open; more levels than are open would
  // drive the depth negative.
  const int64_t below = int64_t{task->if_depth} - levels;
  if (below < 0) return ReportNoOpen(engine, command, kCommandIf);
  const BlockEntry* block = StackEntry(engine, task->if_stack, static_cast<int>(below));
  if (block == nullptr) return kFailed;
  task->if_depth = static_cast<int8_t>(repeat ? below : below + 1);
  task->instruction_index = repeat ? block->if_index : block->end_index;
  task->loop_depth = static_cast<int8_t>(block->loop_depth);
  return kNextInstruction;
}

// Loop break and continue: leave n - 1 inner loops and go to the loop end
// of the n-th; a break also makes that loop end close it.
[[nodiscard]] int LeaveLoops(Engine& engine, int command, bool close) {
  TaskContext* task = RunningTask(engine);
  if (task == nullptr) return kFailed;
  int64_t levels = 0;
  const Levels given = FetchLevels(engine, command, levels);
  if (given != Levels::kGiven) return given == Levels::kNothing ? kNextInstruction : kFailed;
  // More levels than are open would drive the depth negative.
  const int64_t depth = int64_t{task->loop_depth} - levels + 1;
  if (depth <= 0) return ReportNoOpen(engine, command, kCommandLoop);
  LoopEntry* entry = StackEntry(engine, task->loop_stack, static_cast<int>(depth - 1));
  if (entry == nullptr) return kFailed;
  LoopEntry& loop = *entry;
  task->loop_depth = static_cast<int8_t>(depth);
  task->instruction_index = loop.end;
  task->if_depth = static_cast<int8_t>(loop.if_depth);
  if (close) loop.counter = loop.count = 0;
  return kNextInstruction;
}

// The groups of a frame's flags.
enum CallGroup { kIntArgs, kRealArgs, kStringArgs, kIntReturns, kRealReturns, kStringReturns };

// Keyword k's expression in the running instruction (the last one with that
// keyword), or nothing.
struct KeywordExpr {
  bool given = false;
  ArgDescriptor descriptor;
  ExprBytes expression;
};
KeywordExpr FindKeywordExpr(const InstructionArgs& args, int keyword) {
  KeywordExpr found;
  for (size_t i = 0; i < args.descriptors.size() / kArgDescriptorBytes; ++i) {
    const ArgDescriptor d = Descriptor(args, i);
    if (d.keyword != keyword) continue;
    found = {true, d, ExpressionOf(d, args)};
  }
  return found;
}

// The counts of one set of values: integers, reals, strings.
void SetCallCounts(const CallCounts& counts, CallValueFlags* flags) {
  flags[0].count = static_cast<uint8_t>(counts.ints);
  flags[1].count = static_cast<uint8_t>(counts.reals);
  flags[2].count = static_cast<uint8_t>(counts.strings);
}

// Evaluates the values of a call or return into `values`: integers from
// keywords int_base + i by their EvalType, reals in real arithmetic and
// strings always as strings. Absent ones become 0, 0.0 or empty with their
// flag clear.
void DecodeCallValues(Engine& engine, const InstructionArgs& args, const CallCounts& counts, int int_base,
                      int real_base, int string_base, CallValues& values, CallValueFlags* flags) {
  SetCallCounts(counts, flags);
  for (int i = 1; i <= counts.ints; ++i) {
    const KeywordExpr arg = FindKeywordExpr(args, int_base + i);
    values.ints[i] = arg.given ? EvalByType(arg.descriptor.eval_type).to_int(engine, arg.expression) : 0;
    flags[0].given[i] = arg.given;
  }
  for (int i = 1; i <= counts.reals; ++i) {
    const KeywordExpr arg = FindKeywordExpr(args, real_base + i);
    values.reals[i] = arg.given ? EvalExprReal(engine, arg.expression) : 0.0;
    flags[1].given[i] = arg.given;
  }
  std::array<char, kArgTextBytes> text{};
  for (int i = 1; i <= counts.strings; ++i) {
    const KeywordExpr arg = FindKeywordExpr(args, string_base + i);
    size_t length = 0;
    if (arg.given) {
      text[0] = 0;
      length = EvalExprString(engine, text, arg.expression);
    }
    values.strings[i].assign(text.data(), length);
    flags[2].given[i] = arg.given;
  }
}

}  // namespace

CallCounts DecodeCallInfoWord(uint16_t info) {
  auto limit = [](int count) { return count < kTaskParameterCount ? count : kTaskParameterCount; };
  return CallCounts{limit((info >> 3) & 0x1F), limit((info & 0x7) * 4 + (info >> 14)), limit((info >> 9) & 0x1F)};
}

namespace {

// The label a call names: resolved at load (the EvalType and operator bytes
// of keyword 0) or looked up by name now. -1 after the report.
[[nodiscard]] int CallLabel(Engine& engine, const InstructionArgs& args) {
  const KeywordExpr label = FindKeywordExpr(args, 0);
  const int resolved = label.descriptor.eval_type | label.descriptor.assign_op << 8;
  if (label.given && resolved != 0 && static_cast<size_t>(resolved) < engine.script->project.labels.labels.size()) {
    return resolved;
  }
  return LabelByName(engine, label.expression);
}

}  // namespace

int CmdCall(Engine& engine) {
  TaskContext* task = RunningTask(engine);
  if (task == nullptr) return kFailed;
  const int depth = task->call_depth;
  if (depth + 1 >= kMaxStackDepth) return ReportTooDeep(engine, kCommandCall);
  CallFrame* caller = StackEntry(engine, task->call_stack, depth);
  CallFrame* callee = caller != nullptr ? StackEntry(engine, task->call_stack, depth + 1) : nullptr;
  if (callee == nullptr) return kFailed;
  const InstructionArgs args = CurrentInstructionArgs(engine);
  const int32_t here = engine.script->interpreter.current_instruction;
  const CallCounts counts = DecodeCallInfoWord(task->script->info_words[static_cast<size_t>(here)]);
  const bool label_only = args.descriptors.size() == kArgDescriptorBytes && Descriptor(args, 0).keyword == 0;
  if (label_only) {
    // The values of the previous call at this level stay.
    SetCallCounts(counts, &callee->flags[kIntArgs]);
  } else {
    DecodeCallValues(engine, args, counts, 0, 16, 32, callee->arguments, &callee->flags[kIntArgs]);
  }
  const int index = CallLabel(engine, args);
  if (index < 0) return kFailed;
  const LabelRecord& label = engine.script->project.labels.labels[static_cast<size_t>(index)];

  caller->return_index = here + 1;
  caller->script_file = task->script_file;
  caller->line = static_cast<int32_t>(task->script->lines[static_cast<size_t>(here)]);
  caller->if_depth = static_cast<uint8_t>(task->if_depth);
  caller->loop_depth = static_cast<uint8_t>(task->loop_depth);
  const int8_t saved_depth = task->call_depth;
  task->call_depth = static_cast<int8_t>(depth + 1);
  if (!LoadAndEnterScriptFile(engine, *task, label.script_file, static_cast<int32_t>(label.instruction))) {
    task->call_depth = saved_depth;
    return kFailed;
  }
  return kNextInstruction;
}

int CmdReturn(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandReturn) != 0) return kFailed;
  TaskContext* task = RunningTask(engine);
  if (task == nullptr) return kFailed;
  if (task->call_depth <= 0) {
    if (task->system_task) return ReportNoOpen(engine, kCommandReturn, kCommandCall);
    UnlinkChildNode(engine.script->interpreter.current_node);
    return kEndTurn;
  }
  CallFrame* caller = StackEntry(engine, task->call_stack, task->call_depth - 1);
  if (caller == nullptr) return kFailed;
  const InstructionArgs args = CurrentInstructionArgs(engine);
  const int32_t here = engine.script->interpreter.current_instruction;
  const CallCounts counts = DecodeCallInfoWord(task->script->info_words[static_cast<size_t>(here)]);
  if (args.descriptors.empty()) {
    // The values of the previous return stay.
    SetCallCounts(counts, &caller->flags[kIntReturns]);
  } else {
    DecodeCallValues(engine, args, counts, -1, 15, 31, caller->returns, &caller->flags[kIntReturns]);
  }
  if (!LoadAndEnterScriptFile(engine, *task, caller->script_file, caller->return_index)) return kFailed;
  --task->call_depth;
  // A routine may return from inside its own blocks and loops; the caller
  // goes on with the ones open at the call, so repeated calls cannot pile
  // up stale entries until the depth limit.
  task->if_depth = static_cast<int8_t>(caller->if_depth);
  task->loop_depth = static_cast<int8_t>(caller->loop_depth);
  return kNextInstruction;
}

namespace {

// The current call level's frame of the running task; null outside a task.
const CallFrame* CurrentFrame(const Engine& engine) {
  const TaskContext* task = engine.script->interpreter.current_task;
  return task != nullptr ? StackEntryAt(task->call_stack, task->call_depth) : nullptr;
}

// Whether e numbers a value of the group (1 to its count, at most 16).
bool InGroup(const CallFrame& frame, CallGroup group, int64_t e) {
  return e >= 1 && e <= frame.flags[group].count && e <= kTaskParameterCount;
}

bool IsParameter(int64_t e) { return e >= 1 && e <= kTaskParameterCount; }

}  // namespace

void AssignTaskCallArgument(Engine& engine, int32_t number, int64_t element, uint8_t op, int64_t int_value,
                            double real_value) {
  const TaskContext* task = engine.script->interpreter.current_task;
  if (task == nullptr) return;
  CallFrame* frame = StackEntryAt(task->call_stack, task->call_depth);
  const size_t e = static_cast<size_t>(element);
  if (frame == nullptr) return;
  if (number == sv::kCallIntArgument && InGroup(*frame, kIntArgs, element)) {
    frame->arguments.ints[e] = ApplyIntOp(op, frame->arguments.ints[e], int_value);
  } else if (number == sv::kCallRealArgument && InGroup(*frame, kRealArgs, element) && op <= 4) {
    // Only set, add, subtract, multiply and divide act on a real argument.
    frame->arguments.reals[e] = ApplyRealOp(op, frame->arguments.reals[e], real_value);
  }
}

int64_t ReadTaskCallInt(const Engine& engine, int32_t number, int64_t element) {
  const TaskContext* task = engine.script->interpreter.current_task;
  if (task == nullptr) return 0;
  if (number == sv::kLoopCounter) {
    const LoopEntry* loop = StackEntryAt(task->loop_stack, task->loop_depth - 1);
    return loop != nullptr ? loop->counter : 0;
  }
  if (number == sv::kTaskIntParameter) {
    return IsParameter(element) ? task->int_parameters[static_cast<size_t>(element - 1)] : 0;
  }
  const CallFrame* frame = CurrentFrame(engine);
  if (frame == nullptr || !IsParameter(element)) return 0;
  const size_t e = static_cast<size_t>(element);
  auto given = [&](int first, int last) {
    for (int group = first; group <= last; ++group) {
      const CallGroup g = static_cast<CallGroup>(group);
      if (InGroup(*frame, g, element) && frame->flags[g].given[e] != 0) return int64_t{1};
    }
    return int64_t{0};
  };
  auto given_in = [&](int group) { return given(group, group); };
  switch (number) {
    case sv::kCallIntArgument: return InGroup(*frame, kIntArgs, element) ? frame->arguments.ints[e] : 0;
    case sv::kCallArgumentGiven: return given(kIntArgs, kStringArgs);
    case sv::kCallIntArgumentGiven:
    case sv::kCallRealArgumentGiven:
    case sv::kCallStringArgumentGiven: return given_in(number - sv::kCallIntArgumentGiven + kIntArgs);
    case sv::kReturnInt: return InGroup(*frame, kIntReturns, element) ? frame->returns.ints[e] : 0;
    case sv::kReturnGiven: return given(kIntReturns, kStringReturns);
    case sv::kReturnIntGiven:
    case sv::kReturnRealGiven:
    case sv::kReturnStringGiven: return given_in(number - sv::kReturnIntGiven + kIntReturns);
    default: return 0;
  }
}

double ReadTaskCallReal(const Engine& engine, int32_t number, int64_t element) {
  const TaskContext* task = engine.script->interpreter.current_task;
  if (task == nullptr || !IsParameter(element)) return 0.0;
  const size_t e = static_cast<size_t>(element);
  if (number == sv::kTaskRealParameter) return task->real_parameters[e - 1];
  const CallFrame* frame = CurrentFrame(engine);
  if (frame == nullptr) return 0.0;
  if (number == sv::kCallRealArgument) return InGroup(*frame, kRealArgs, element) ? frame->arguments.reals[e] : 0.0;
  if (number == sv::kReturnReal) return InGroup(*frame, kRealReturns, element) ? frame->returns.reals[e] : 0.0;
  return 0.0;
}

std::string ReadTaskCallString(const Engine& engine, int32_t number, int64_t element) {
  const TaskContext* task = engine.script->interpreter.current_task;
  if (task == nullptr || !IsParameter(element)) return {};
  const size_t e = static_cast<size_t>(element);
  if (number == sv::kTaskStringParameter) return task->string_parameters[e - 1];
  const CallFrame* frame = CurrentFrame(engine);
  if (frame == nullptr) return {};
  if (number == sv::kCallStringArgument) {
    return InGroup(*frame, kStringArgs, element) ? frame->arguments.strings[e] : std::string();
  }
  if (number == sv::kReturnString) {
    return InGroup(*frame, kStringReturns, element) ? frame->returns.strings[e] : std::string();
  }
  return {};
}

int CmdIf(Engine& engine) {
  TaskContext* task = RunningTask(engine);
  if (task == nullptr) return kFailed;
  // The limit is tested before the entry is used, so a refused IF leaves
  // the stack as it was.
  if (task->if_depth + 1 >= kMaxStackDepth) return ReportTooDeep(engine, kCommandIf);
  BlockEntry* block = StackEntry(engine, task->if_stack, task->if_depth);
  if (block == nullptr) return kFailed;
  const InstructionArgs args = CurrentInstructionArgs(engine);
  block->loop_depth = static_cast<uint8_t>(task->loop_depth);
  block->if_index = engine.script->interpreter.current_instruction;
  block->end_index = Target(Descriptor(args, 2));
  ++task->if_depth;
  if (EvalCondition(engine, args) == 0) {
    const int32_t else_index = Target(Descriptor(args, 1));
    task->instruction_index = else_index != 0 ? else_index : block->end_index;
  }
  return kNextInstruction;
}

int CmdBlockExitIf(Engine& engine) {
  TaskContext* task = RunningTask(engine);
  if (task == nullptr) return kFailed;
  if (task->if_depth <= 0) return ReportNoOpen(engine, kCommandElseIf, kCommandIf);
  const InstructionArgs args = CurrentInstructionArgs(engine);
  if (args.descriptors.empty()) return kNextInstruction;  // ELSE
  if (EvalCondition(engine, args) == 0) {
    const int32_t next = Target(Descriptor(args, 1));
    const BlockEntry* block = StackEntry(engine, task->if_stack, task->if_depth - 1);
    if (block == nullptr) return kFailed;
    task->instruction_index = next != 0 ? next : block->end_index;
  }
  return kNextInstruction;
}

int CmdBlockJumpEnd(Engine& engine) {
  TaskContext* task = RunningTask(engine);
  if (task == nullptr) return kFailed;
  if (task->if_depth <= 0) return ReportNoOpen(engine, kCommandElseIf, kCommandIf);
  const BlockEntry* block = StackEntry(engine, task->if_stack, task->if_depth - 1);
  if (block == nullptr) return kFailed;
  task->instruction_index = block->end_index;
  return kNextInstruction;
}

int CmdBlockLeave(Engine& engine) { return LeaveBlocks(engine, kCommandBlockLeave, false); }
int CmdBlockRepeat(Engine& engine) { return LeaveBlocks(engine, kCommandBlockRepeat, true); }

int CmdBlockEnd(Engine& engine) {
  TaskContext* task = RunningTask(engine);
  if (task == nullptr) return kFailed;
  if (task->if_depth <= 0) return ReportNoOpen(engine, kCommandBlockEnd, kCommandIf);
  BlockEntry* block = StackEntry(engine, task->if_stack, task->if_depth - 1);
  if (block == nullptr) return kFailed;
  --task->if_depth;
  block->end_index = 0;
  return kNextInstruction;
}

int CmdLoop(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandLoop) != 0) return kFailed;
  TaskContext* task = RunningTask(engine);
  if (task == nullptr) return kFailed;
  // The limit is tested before the entry is used.
  if (task->loop_depth + 1 >= kMaxStackDepth) return ReportTooDeep(engine, kCommandLoop);
  LoopEntry* loop = StackEntry(engine, task->loop_stack, task->loop_depth);
  if (loop == nullptr) return kFailed;
  const int32_t here = engine.script->interpreter.current_instruction;
  loop->if_depth = static_cast<uint8_t>(task->if_depth);
  loop->start = here + 1;
  loop->end = Target(Descriptor(CurrentInstructionArgs(engine), 1));
  loop->counter = 1;
  loop->count = ArgValue(engine, 0);
  ++task->loop_depth;
  if (loop->count == 0) {
    // The loop end finds nothing left to count and closes the loop.
    loop->counter = 0;
    task->instruction_index = loop->end;
  }
  return kNextInstruction;
}

int CmdLoopEnd(Engine& engine) {
  TaskContext* task = RunningTask(engine);
  if (task == nullptr) return kFailed;
  if (task->loop_depth <= 0) {
    ShowScriptErrorF(engine, kLoopEndWithoutLoopMessage, StopRun::kYes);
    return kFailed;
  }
  LoopEntry* entry = StackEntry(engine, task->loop_stack, task->loop_depth - 1);
  if (entry == nullptr) return kFailed;
  LoopEntry& loop = *entry;
  if (loop.count == -1 || loop.counter < loop.count) {
    ++loop.counter;
    task->instruction_index = loop.start;
    task->if_depth = static_cast<int8_t>(loop.if_depth);
    return kNextInstruction;
  }
  --task->loop_depth;
  loop.counter = loop.count = 0;
  loop.start = 0;
  return kNextInstruction;
}

int CmdLoopBreak(Engine& engine) { return LeaveLoops(engine, kCommandLoopBreak, true); }
int CmdLoopContinue(Engine& engine) { return LeaveLoops(engine, kCommandLoopContinue, false); }

int CmdJump(Engine& engine) {
  TaskContext* task = engine.script->interpreter.current_task;
  if (task == nullptr || task->script == nullptr) return kFailed;
  const int index = JumpLabel(engine);
  if (index < 0) return kFailed;
  const LabelRecord& label = engine.script->project.labels.labels[static_cast<size_t>(index)];

  // Inside a call the label's depths count from the caller's.
  int if_depth = label.if_depth, loop_depth = label.loop_depth;
  if (task->call_depth > 0) {
    const CallFrame* caller = StackEntryAt(task->call_stack, task->call_depth - 1);
    if (caller != nullptr) {
      if_depth += caller->if_depth;
      loop_depth += caller->loop_depth;
    }
  }
  const CommandTable& commands = engine.script->commands;
  if (if_depth >= kMaxStackDepth || loop_depth >= kMaxStackDepth) {
    const std::string_view block = CommandName(commands, if_depth >= kMaxStackDepth ? kCommandIf : kCommandLoop);
    ShowScriptErrorF(engine, kNestingTooDeepMessage, StopRun::kYes, block, block, int64_t{kMaxStackDepth});
    return kFailed;
  }
  if (!LoadAndEnterScriptFile(engine, *task, label.script_file, static_cast<int32_t>(label.instruction))) return kFailed;
  task->if_depth = static_cast<int8_t>(if_depth);
  task->loop_depth = static_cast<int8_t>(loop_depth);
  return kNextInstruction;
}

int CmdWait(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandWait) != 0) return kFailed;
  TaskContext* task = engine.script->interpreter.current_task;
  if (task == nullptr) return kFailed;
  const int64_t frames = ArgValue(engine, 0), milliseconds = ArgValue(engine, 1);
  if (frames != 0) {
    task->frames_to_wait = static_cast<int32_t>(static_cast<uint32_t>(frames));
    return kEndTurn;
  }
  if (milliseconds != 0) {
    task->wake_time = engine.platform.clock->Milliseconds() + static_cast<uint32_t>(milliseconds);
    return kEndTurn;
  }
  return kNextInstruction;
}

void InstallFlowCommands(CommandHandlerTable& handlers) {
  handlers[kCommandElseIf] = CmdBlockExitIf;
  handlers[kCommandJump] = CmdJump;
  handlers[kCommandCall] = CmdCall;
  handlers[kCommandIf] = CmdIf;
  handlers[kCommandBlockJumpEnd] = CmdBlockJumpEnd;
  handlers[kCommandBlockLeave] = CmdBlockLeave;
  handlers[kCommandBlockRepeat] = CmdBlockRepeat;
  handlers[kCommandBlockEnd] = CmdBlockEnd;
  handlers[kCommandLoop] = CmdLoop;
  handlers[kCommandLoopBreak] = CmdLoopBreak;
  handlers[kCommandLoopContinue] = CmdLoopContinue;
  handlers[kCommandLoopEnd] = CmdLoopEnd;
  handlers[kCommandReturn] = CmdReturn;
  handlers[kCommandWait] = CmdWait;
}

}  // namespace qv
