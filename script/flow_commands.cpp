#include "script/flow_commands.h"

#include <array>

#include "core/engine.h"
#include "core/messages.h"
#include "script/command_args.h"
#include "script/evaluator.h"
#include "script/interpreter.h"
#include "script/label_table.h"
#include "script/script_file.h"
#include "script/script_files.h"
#include "script/task_context.h"

namespace qv {
namespace {

constexpr MessageNumber kLabelNotFound = 108180;
constexpr MessageNumber kNestingTooDeep = 101600;
constexpr MessageNumber kFileNotFound = 104060;
constexpr size_t kLabelNameBytes = 4096;

// The label a jump names: resolved when the file was loaded, or looked up
// by the name its expression gives now. -1 after the report.
int JumpLabel(Engine& engine, const TaskContext& task) {
  const InstructionArgs args = ArgumentsOf(*task.script, static_cast<uint32_t>(engine.script.interpreter.current_instruction));
  ArgDescriptor first;
  if (args.descriptors.size() >= kArgDescriptorBytes) {
    first = ReadArgDescriptor(args.descriptors.first<kArgDescriptorBytes>());
    if (first.length >= kResolvedJumpLabel) return static_cast<int>(first.length - kResolvedJumpLabel);
  }
  ExprBytes expression;
  if (first.offset <= args.data_area.size() && first.length <= args.data_area.size() - first.offset) {
    expression = args.data_area.subspan(first.offset, first.length);
  }
  std::array<char, kLabelNameBytes> name{};
  const size_t length = EvalExprString(engine, name, expression);
  const std::string_view label(name.data(), length);
  const int index = FindLabel(engine.project.labels, label);
  if (index < 0) ShowScriptErrorF(engine, kLabelNotFound, StopRun::kYes, label);
  return index;
}

}  // namespace

int CmdJump(Engine& engine) {
  TaskContext* task = engine.script.interpreter.current_task;
  if (task == nullptr || task->script == nullptr) return -1;
  const int index = JumpLabel(engine, *task);
  if (index < 0) return -1;
  const LabelRecord& label = engine.project.labels.labels[static_cast<size_t>(index)];

  // Inside a call the label's depths count from the caller's.
  int if_depth = label.if_depth, loop_depth = label.loop_depth;
  if (task->call_depth > 0) {
    const CallFrame* caller = task->call_stack[static_cast<size_t>(task->call_depth - 1)].get();
    if (caller != nullptr) {
      if_depth += caller->if_depth;
      loop_depth += caller->loop_depth;
    }
  }
  const CommandTable& commands = engine.script.commands;
  if (if_depth >= kMaxStackDepth || loop_depth >= kMaxStackDepth) {
    const std::string_view block = CommandName(commands, if_depth >= kMaxStackDepth ? kCommandIf : kCommandLoop);
    ShowScriptErrorF(engine, kNestingTooDeep, StopRun::kYes, block, block, int64_t{kMaxStackDepth});
    return -1;
  }
  // A damaged file has been reported by the loader; a missing one is
  // reported here.
  const ScriptLoadResult loaded = LoadScriptFileWithResult(engine, label.script_file);
  if (loaded == ScriptLoadResult::kMissing) {
    ShowScriptErrorF(engine, kFileNotFound, StopRun::kYes, ScriptFilePath(label.script_file));
  }
  if (loaded != ScriptLoadResult::kLoaded ||
      !EnterScriptFile(engine, *task, label.script_file, static_cast<int32_t>(label.instruction))) {
    return -1;
  }
  task->if_depth = static_cast<int8_t>(if_depth);
  task->loop_depth = static_cast<int8_t>(loop_depth);
  return 0;
}

int CmdWait(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandWait) != 0) return -1;
  TaskContext* task = engine.script.interpreter.current_task;
  if (task == nullptr) return -1;
  const int64_t frames = ArgValue(engine, 0), milliseconds = ArgValue(engine, 1);
  if (frames != 0) {
    task->frames_to_wait = static_cast<int32_t>(static_cast<uint32_t>(frames));
    return -1;
  }
  if (milliseconds != 0) {
    task->wake_time = engine.platform.clock->Milliseconds() + static_cast<uint32_t>(milliseconds);
    return -1;
  }
  return 0;
}

void InstallFlowCommands(CommandHandlerTable& handlers) {
  handlers[kCommandJump] = CmdJump;
  handlers[kCommandWait] = CmdWait;
}

}  // namespace qv
