#include "script/interpreter.h"

#include <algorithm>
#include <chrono>

#include "base/text_encoding.h"
#include "core/engine.h"
#include "core/message_pump.h"
#include "core/object_tree.h"
#include "script/script_file.h"
#include "script/script_state.h"
#include "script/task_context.h"
#include "script/text_style.h"

namespace qv {
namespace {

constexpr int kCornerMargin = 8;

// The debug escape: once the cursor has visited all four corners of the
// desktop the user may end the run.
void CheckDebugCorners(Engine& engine) {
  InterpreterState& interpreter = engine.script->interpreter;
  if (++interpreter.debug_instruction_counter % kCornerSampleInterval != 0) return;
  const std::optional<platform::ScreenPoint> cursor = engine.platform.display->CursorOnDesktop();
  if (!cursor) return;
  interpreter.debug_corner_flags |= CursorCornerBits(cursor->x, cursor->y, engine.core.system.desktop_width,
                                                     engine.core.system.desktop_height);
  if (interpreter.debug_corner_flags != kAllCorners) return;
  interpreter.debug_corner_flags = 0;
  static const std::string title = BuiltinText("[デバッグ機能]");
  static const std::string text =
      BuiltinText("マウスによる画面四隅への移動を検出しました。\n\n強制的に終了します。よろしいですか？");
  platform::MessageBoxRequest request;
  request.title = title;
  request.text = text;
  request.buttons = platform::MessageBoxButtons::kYesNo;
  request.icon = platform::MessageBoxIcon::kInformation;
  if (engine.platform.dialogs->ShowMessageBox(request) == platform::DialogAnswer::kYes) {
    engine.run.flags.quit.store(true);
  }
}

// Runs one task's instructions until a handler ends its turn or the run
// ends.
void RunTaskTurn(Engine& engine, ObjectNode& node, TaskContext& context) {
  InterpreterState& interpreter = engine.script->interpreter;
  interpreter.current_task = &context;
  interpreter.current_node = &node;
  context.pass_stamp = engine.frame.task_pass_id;
  BeginTaskTurn(engine, context);

  if (context.frames_to_wait != 0) --context.frames_to_wait;
  if (context.wake_time != 0 && engine.platform.clock->Milliseconds() >= context.wake_time) context.wake_time = 0;
  if (context.frames_to_wait != 0 || context.wake_time != 0) return;
  if (context.script == nullptr) return;  // a task that was never pointed at a script

  const PauseState& pause = engine.script->pause;
  const std::atomic<bool>& quit = engine.run.flags.quit;
  const bool debug = engine.script->project.config.debug_mode != 0;
  interpreter.last_handler_result = kNextInstruction;
  interpreter.in_turn = true;
  interpreter.turn_polls = 0;
  // Kept in a register: the look costs the loop one decrement.
  uint32_t stop_poll_countdown = kStopPollInterval;
  while (interpreter.last_handler_result == kNextInstruction && !quit.load(std::memory_order_relaxed)) {
    if (--stop_poll_countdown == 0) {
      stop_poll_countdown = kStopPollInterval;
      // The task goes on from here in its next turn.
      if (TurnMustStop(engine)) break;
    }
    // A handler may move the task into another file: read it anew.
    const ScriptFile& script = *context.script;
    const int32_t i = context.instruction_index;
    interpreter.current_instruction = i;
    if (i < 0 || static_cast<uint32_t>(i) >= script.instruction_count) {
      // Past the last instruction of its file: damaged or mis-compiled data.
      ShowScriptError(engine, kInternalErrorMessage, StopRun::kNo);
      UnlinkChildNode(&node);
      interpreter.last_handler_result = kFailed;
      break;
    }
    context.instruction_index = i + 1;
    const bool paused = !pause.never_pause.load(std::memory_order_relaxed) &&
                        pause.inactive_pause.load(std::memory_order_relaxed);
    interpreter.last_handler_result = script.handlers[paused ? 0 : 1][static_cast<size_t>(i)](engine);
    if (debug) CheckDebugCorners(engine);
  }
  interpreter.in_turn = false;
}

uint64_t RealMilliseconds() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

bool TurnMustStop(Engine& engine) {
  InterpreterState& interpreter = engine.script->interpreter;
  if (HonourStopSignal(engine)) return true;
  const uint64_t now = RealMilliseconds();
  if (interpreter.turn_polls++ == 0) {
    interpreter.turn_watch_start_ms = interpreter.stalled_frame_counted_ms = now;
  } else if (now - interpreter.turn_watch_start_ms >= kStalledTurnMilliseconds) {
    // On the game thread the main thread goes on taking the events itself.
    if (!engine.run.flags.game_thread_mode.load(std::memory_order_relaxed) && engine.platform.windows) {
      engine.platform.windows->PumpEvents();
    }
    const int32_t rate = engine.frame.rate.frames_per_second;
    const uint64_t period = static_cast<uint64_t>(1000 / std::clamp(rate, 1, 1000));
    while (now - interpreter.stalled_frame_counted_ms >= period) {
      interpreter.stalled_frame_counted_ms += period;
      engine.platform.messages->FrameEnded();
    }
  }
  return engine.platform.messages->HasUserClose();
}

int RunScriptTasks(Engine& engine, ObjectNode* node) {
  if (node == nullptr) return 0;
  InterpreterState& interpreter = engine.script->interpreter;
  // Children run from the last to the first: from the highest priority
  // down, and of equal priorities the later created first. Positions are
  // looked up anew, since a task may end or start others.
  for (int64_t k = node->child_count; k >= 1; --k) {
    ObjectNode* child = NodeChildAt(node, k);
    if (child == nullptr) continue;
    // A repeated pass starts at the priority its requester asked for.
    if (engine.frame.rerun_request == 0 && interpreter.rerun_priority != 0) {
      if (child->priority > interpreter.rerun_priority) continue;
      interpreter.rerun_priority = 0;
    }
    TaskContext* context = TaskContextOf(child);
    if (context == nullptr || !TaskMayRun(*context)) continue;
    if (child->group) {
      RunScriptTasks(engine, child);
      continue;
    }
    RunTaskTurn(engine, *child, *context);
  }
  return 0;
}

void BeginTaskTurn(Engine& engine, TaskContext& context) {
  if (!context.pending_text_end) return;
  context.pending_text_end = false;
  ResetTextBuffers(engine.script->text_style);
}

uint8_t CursorCornerBits(int x, int y, int width, int height) {
  const bool left = x <= kCornerMargin, right = x >= width - 1 - kCornerMargin;
  const bool top = y <= kCornerMargin, bottom = y >= height - 1 - kCornerMargin;
  return static_cast<uint8_t>((left && top ? 1 : 0) | (left && bottom ? 2 : 0) | (right && top ? 4 : 0) |
                              (right && bottom ? 8 : 0));
}

InstructionArgs CurrentInstructionArgs(const Engine& engine) {
  const InterpreterState& interpreter = engine.script->interpreter;
  return ArgumentsOf(*interpreter.current_task->script, static_cast<uint32_t>(interpreter.current_instruction));
}

int FetchCommandArgs(Engine& engine, int command) {
  return FetchCommandArgs(engine, command, CurrentInstructionArgs(engine));
}

std::optional<ScriptPosition> CurrentScriptPosition(const Engine& engine) {
  const InterpreterState& interpreter = engine.script->interpreter;
  if (!interpreter.in_turn || interpreter.current_task == nullptr) return std::nullopt;
  const TaskContext& context = *interpreter.current_task;
  const ScriptFile* script = context.script;
  if (script == nullptr || script->instruction_count == 0) return std::nullopt;
  ScriptPosition position;
  const auto& names = engine.script->project.scripts.names;
  if (context.script_file < names.size()) position.file_name = names[context.script_file];
  // An index past the file (reported as such) shows the last line.
  const auto index = static_cast<uint32_t>(std::clamp<int64_t>(interpreter.current_instruction, 0,
                                                               script->instruction_count - 1));
  position.line = static_cast<int32_t>(script->lines[index]);
  return position;
}

void InstallScriptPositionQuery(Engine& engine) { engine.core.errors.script_position = CurrentScriptPosition; }

}  // namespace qv
