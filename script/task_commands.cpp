/*
 * Carries out the three script commands that start, end and query tasks in the task tree. Each
 * handler fetches its arguments first, since the later argument lookups depend on them, then
 * settles on a node: the running task by default, or the one found from the path in keyword 0.
 * From the node it reaches the TaskContext, which it rewinds, changes or reads. The return code
 * tells the caller whether to go on, fail or end the turn.
 */
#include "script/task_commands.h"

#include <string>

#include "core/engine.h"
#include "core/messages.h"
#include "core/object_paths.h"
#include "core/object_tree.h"
#include "script/command_args.h"
#include "script/context_snapshot.h"
#include "script/interpreter.h"
#include "script/label_table.h"
#include "script/script_file.h"
#include "script/script_files.h"
#include "script/script_state.h"
#include "script/task_context.h"
#include "script/variables.h"

namespace qv {
namespace {

// Ending a task by this path is refused as a system task, not reported as a missing one.
constexpr std::string_view kSystemTaskName = "SYSTEM";

// Keywords of command 95.
constexpr int kName = 0, kRunFlag1 = 1, kRunFlag2 = 2, kPriority = 3, kFirstIntParameter = 4,
              kFirstRealParameter = 14, kLabel = 34, kSnapshot = 35, kRerun = 37;
// Integers come from keywords 4 to 13 and reals from 14 to 23. A context has 16 slots of each
// type, so the last six stay zero after a restart.
constexpr int kKeywordParameters = 10;

// The absolute path of the task that keyword 0 names. False after a report
// (a space in the name, or a group for command 95).
[[nodiscard]] bool TaskPath(Engine& engine, int command, std::string& path) {
  // The task folder is handed to the resolver along with the name, and the resolved path lands in
  // the caller's string even when a group is then refused.
  const ObjectPathKind kind =
      ResolveObjectPath(engine, path, ArgText(engine, kName), engine.core.objects.task_folder, false);
  if (kind == ObjectPathKind::kError) return false;
  if (kind == ObjectPathKind::kGroup) {
    ShowScriptErrorF(engine, kTaskPathIsGroupMessage, StopRun::kYes, CommandName(engine.script->commands, command),
                     path);
    return false;
  }
  return true;
}

// Starts the task afresh at the label with keywords 4-23 as its parameters.
[[nodiscard]] bool RestartAtLabel(Engine& engine, TaskContext& task, const LabelRecord& label) {
  // Loading comes first: if it fails, the task keeps its old position, stacks and parameters.
  if (!LoadAndEnterScriptFile(engine, task, label.script_file, static_cast<int32_t>(label.instruction))) return false;
  // A restarted task begins at the top level: stack entries of its old run
  // would otherwise send a later RETURN or END-IF back into it.
  task.if_depth = task.call_depth = task.loop_depth = 0;
  // Clearing all slots before the copy keeps values of the previous run out of the slots that no
  // keyword fills, the strings among them.
  task.int_parameters.fill(0);
  task.real_parameters.fill(0.0);
  for (std::string& text : task.string_parameters) text.clear();
  // Slot 0 is task parameter 1. For i = 2, keyword 6 fills integer slot 2 and keyword 16 fills
  // real slot 2.
  for (int i = 0; i < kKeywordParameters; ++i) {
    task.int_parameters[static_cast<size_t>(i)] = ArgValue(engine, kFirstIntParameter + i);
    task.real_parameters[static_cast<size_t>(i)] = static_cast<double>(ArgValue(engine, kFirstRealParameter + i));
  }
  return true;
}

// Returns kFailed so that a handler can report and leave in one statement.
[[nodiscard]] int ReportNoSuchTask(Engine& engine, int command, std::string_view path) {
  ShowScriptErrorF(engine, kNoSuchTaskMessage, StopRun::kYes, CommandName(engine.script->commands, command), path);
  return kFailed;
}

// The questions of command 97, in the order in which the first one given
// decides.
constexpr int kInfoResult = 1;
// Position matters more than the number: with 6 and 7 both given, the name (6) is answered and the
// file number (7) is not. 10 must stay ahead of 19, because it writes its answer and lets the loop
// go on.
constexpr int kInfoOrder[] = {2, 3, 4, 5, 6, 9, 8, 11, 12, 13, 16, 17, 18, 7, 10, 19};

// The source line of an instruction of the task's file; 0 without one.
int64_t LineAt(const TaskContext& task, int64_t index) {
  // The index is clamped to the table. With three lines, index 5 gives the last line and index -1
  // the first.
  if (task.script == nullptr || task.script->lines.empty()) return 0;
  if (index < 0) index = 0;
  const size_t last = task.script->lines.size() - 1;
  return task.script->lines[static_cast<size_t>(index) < last ? static_cast<size_t>(index) : last];
}

// The view points into the project's name table, so it is valid only while that table is
// unchanged. A number past the end gives an empty view.
std::string_view ScriptName(const Engine& engine, uint16_t file) {
  const auto& names = engine.script->project.scripts.names;
  return file < names.size() ? std::string_view(names[file]) : std::string_view();
}

}  // namespace

// Works in a fixed order: find the node, settle the priority, restart or create at the label, set
// the run flags, restore the snapshot, request the rerun. A failure stops there, and steps already
// done are not undone.
int CmdTask(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandTask) != 0) return kFailed;
  ObjectNode* root = engine.core.objects.task.root();
  ObjectNode* node = engine.script->interpreter.current_node;
  std::string path = node != nullptr ? node->name : std::string();
  if (!ArgText(engine, kName).empty()) {
    if (!TaskPath(engine, kCommandTask, path)) return kFailed;
    node = FindObjectByPath(root, path, FindMode::kLeaf);
  }

  // The priority is settled before any node is created because creation needs it. A task that does
  // not exist yet starts from 1. When a rerun is asked for, the node's own priority is left alone.
  const ArgSlot* priority_arg = FindArg(engine, kPriority);
  int64_t priority = node != nullptr ? node->priority : 1;
  if (priority_arg != nullptr && !HasArg(engine, kRerun)) {
    priority = static_cast<int32_t>(
        ApplyAssignOpFloor(priority_arg->descriptor.assign_op, priority, priority_arg->value, 1));
    if (node != nullptr) SetNodePriority(node, priority);
  }
  // Only a label can bring a new task into being, so a missing task without one is an error.
  if (node == nullptr && !HasArg(engine, kLabel)) return ReportNoSuchTask(engine, kCommandTask, path);

  if (HasArg(engine, kLabel)) {
    const std::string_view name = ArgText(engine, kLabel);
    // The label is looked up before the node is created, so an unknown label leaves no empty task
    // in the tree.
    const int index = FindLabel(engine.script->project.labels, name);
    if (index < 0) {
      ShowScriptErrorF(engine, kLabelNotFoundMessage, StopRun::kYes, name);
      return kFailed;
    }
    if (node == nullptr) {
      node = CreateObjectAtPath(engine, engine.core.objects.task, path, false, priority);
      if (node == nullptr || AttachTaskContext(engine, node) == nullptr) return kFailed;
    }
    TaskContext* task = TaskContextOf(node);
    if (task == nullptr) return ReportNoSuchTask(engine, kCommandTask, path);
    if (!RestartAtLabel(engine, *task, engine.script->project.labels.labels[static_cast<size_t>(index)])) return kFailed;
  }

  TaskContext* task = TaskContextOf(node);
  if (task == nullptr) return ReportNoSuchTask(engine, kCommandTask, path);
  // The flags are stored as bytes, so 256 becomes 0 and the task may not run. A restart does not
  // touch them; without these keywords an existing task keeps its old flags.
  if (HasArg(engine, kRunFlag1)) task->run_flag1 = static_cast<uint8_t>(ArgValue(engine, kRunFlag1));
  if (HasArg(engine, kRunFlag2)) task->run_flag2 = static_cast<uint8_t>(ArgValue(engine, kRunFlag2));
  if (HasArg(engine, kSnapshot)) {
    // Restoring comes after the label and the flags, so whatever the snapshot sets replaces them.
    if (RestoreContextSnapshot(engine, ArgText(engine, kSnapshot), task) <= 0) return kFailed;
    // Entering again with the context's own file number and index loads that file if needed and
    // makes the script pointer match the number.
    if (!LoadAndEnterScriptFile(engine, *task, task->script_file, task->instruction_index)) return kFailed;
  }
  if (HasArg(engine, kRerun)) {
    engine.frame.rerun_request = 1;
    // The value is passed on as given, without its assignment operator.
    if (priority_arg != nullptr) engine.script->interpreter.rerun_priority = priority_arg->value;
  }
  return kNextInstruction;
}

// The target is the running task unless keyword 0 is given. Both the reserved path and a node
// marked as a system task end in the same refusal.
int CmdEndTask(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandEndTask) != 0) return kFailed;
  ObjectNode* current = engine.script->interpreter.current_node;
  const std::string_view command = CommandName(engine.script->commands, kCommandEndTask);
  ObjectNode* node = current;
  if (HasArg(engine, kName)) {
    std::string path;
    if (!TaskPath(engine, kCommandEndTask, path)) return kFailed;
    // The reserved path skips the search and leaves the node null, which the test below turns into
    // the refusal.
    node = path == kSystemTaskName ? nullptr : FindObjectByPath(engine.core.objects.task.root(), path, FindMode::kLeaf);
    if (node == nullptr && path != kSystemTaskName) return ReportNoSuchTask(engine, kCommandEndTask, path);
  }
  const TaskContext* task = TaskContextOf(node);
  if (node == nullptr || (task != nullptr && task->system_task)) {
    ShowScriptErrorF(engine, kSystemTaskCannotEndMessage, StopRun::kYes, command);
    return kFailed;
  }
  // The context is not used after this; only the node's identity decides the return code.
  UnlinkChildNode(node);
  // Only a task that ended itself ends its turn.
  return node == current ? kEndTurn : kNextInstruction;
}

int CmdTaskInfo(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandTaskInfo) != 0) return kFailed;
  const ArgSlot* result = FindArg(engine, kInfoResult);
  const int32_t variable = result != nullptr ? result->variable.variable : 0;
  const int64_t element = result != nullptr ? result->variable.element : 0;
  const VariableRecord* record = FindVariable(engine, variable);
  const bool is_string = record != nullptr && record->type == VariableType::kString;

  ObjectNode* node = engine.script->interpreter.current_node;
  if (!ArgText(engine, kName).empty()) {
    std::string path;
    // Unlike TaskPath, this lets a group through; if the search then finds no task context, the
    // answer is that of a missing task.
    if (ResolveObjectPath(engine, path, ArgText(engine, kName), engine.core.objects.task_folder, false) ==
        ObjectPathKind::kError) {
      return kFailed;
    }
    node = FindObjectByPath(engine.core.objects.task.root(), path, FindMode::kLeaf);
  }
  const TaskContext* task = TaskContextOf(node);
  if (task == nullptr) {
    // A task that does not exist answers nothing: 0, 0.0 or an empty text.
    if (is_string) return WriteStringElement(engine, variable, element, {}) == 0 ? kNextInstruction : kFailed;
    if (record != nullptr) WriteNumberElement(engine, variable, element, 0);
    return kNextInstruction;
  }
  const bool current = task == engine.script->interpreter.current_task;
  // The running task's line comes from the interpreter. For another task one is taken off the
  // stored index, so a task just entered at instruction 0 gives -1, which LineAt raises to 0.
  const int64_t line =
      LineAt(*task, current ? engine.script->interpreter.current_instruction : task->instruction_index - 1);
  // Frame 0 holds the return point of the outermost call. It exists even at depth 0, so the depth
  // is tested to avoid reading unused values. A task that called from file 3 into file 7 has 3 as
  // its outer file.
  const CallFrame* outer = task->call_depth > 0 ? task->call_stack[0].get() : nullptr;
  const uint16_t outer_file = outer != nullptr ? outer->script_file : task->script_file;

  auto number = [&](int64_t value) {
    return WriteNumberElement(engine, variable, element, value) == 0 ? kNextInstruction : kFailed;
  };
  // A text answer for a variable that is not a string is dropped without an error, and the
  // variable keeps its value.
  auto text = [&](std::string_view value) {
    if (!is_string) return kNextInstruction;
    return WriteStringElement(engine, variable, element, value) == 0 ? kNextInstruction : kFailed;
  };
  for (int question : kInfoOrder) {
    if (!HasArg(engine, question)) continue;
    switch (question) {
      // Existence needs no further test: a missing task was answered with 0 above.
      case 2: return number(1);
      case 3: return number(task->run_flag1);
      case 4: return number(task->run_flag2);
      case 5: return number(node->priority);
      case 6: return text(ScriptName(engine, task->script_file));
      case 9: return text(ScriptName(engine, outer_file));
      case 8: return number(line);
      case 11: return number(outer != nullptr ? outer->line : line);
      case 12: return number(task->text_end_values[0]);
      case 13: return number(task->text_end_values[1]);
      case 16: return number(task->if_depth);
      case 17: return number(task->call_depth);
      case 18: return number(task->loop_depth);
      case 7: return number(task->script_file);
      case 10:
        // The outer file's number; a snapshot asked for as well follows.
        number(outer_file);
        continue;
      case 19: {
        // Testing the type first avoids building a snapshot that could not be stored.
        if (!is_string) return kNextInstruction;
        const std::string snapshot = ContextSnapshotText(engine, *task);
        if (snapshot.empty()) return kFailed;  // the writer failed
        return text(snapshot);
      }
      default: break;
    }
  }
  return kNextInstruction;
}

// Stores each handler at its command number, replacing any earlier entry there.
void InstallTaskCommands(CommandHandlerTable& handlers) {
  handlers[kCommandTask] = CmdTask;
  handlers[kCommandEndTask] = CmdEndTask;
  handlers[kCommandTaskInfo] = CmdTaskInfo;
}

}  // namespace qv
