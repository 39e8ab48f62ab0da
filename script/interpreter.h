// The interpreter: one pass over the task tree runs every ready task, from
// the highest priority down, instruction after instruction through each
// instruction's linked handler until a handler ends the task's turn.
#pragma once

#include <cstdint>
#include <optional>

#include "core/messages.h"
#include "script/command_args.h"

namespace qv {

struct Engine;
struct ObjectNode;
struct TaskContext;

// The debug escape: the cursor is sampled every this many instructions.
inline constexpr uint64_t kCornerSampleInterval = 1024;
inline constexpr uint8_t kAllCorners = 0x0F;
// A turn looks for a request to stop the run every this many instructions,
// so that a script that never yields cannot keep the engine from closing.
inline constexpr uint32_t kStopPollInterval = 4096;
// After this long without yielding (real time), a turn also takes in the
// host's events and counts its frame periods towards the frame limit.
inline constexpr uint64_t kStalledTurnMilliseconds = 1000;

struct InterpreterState {
  TaskContext* current_task = nullptr;
  ObjectNode* current_node = nullptr;
  int32_t current_instruction = 0;
  // Whether a task's instructions are running now (reports then carry the
  // script position).
  bool in_turn = false;
  int last_handler_result = 0;
  // A pass repeated in the same frame starts at this priority (0: none).
  int64_t rerun_priority = 0;
  uint64_t debug_instruction_counter = 0;
  uint8_t debug_corner_flags = 0;
  // The stop watch: the looks made in this turn, the real time of the
  // turn's first look and of the last frame period counted.
  uint32_t turn_polls = 0;
  uint64_t turn_watch_start_ms = 0;
  uint64_t stalled_frame_counted_ms = 0;
};

// One pass over the children of a task-tree node. Returns 0.
int RunScriptTasks(Engine& engine, ObjectNode* node);

// A task's turn begins: a pending text end resets the text buffers.
void BeginTaskTurn(Engine& engine, TaskContext& context);

// The corner bits of a cursor position on a desktop: 1 top left, 2 bottom
// left, 4 top right, 8 bottom right (within 8 pixels of the edges).
uint8_t CursorCornerBits(int x, int y, int width, int height);

// The look between instructions: whether the running turn must end now for
// a stop signal or the user's close of the main window. A turn that has run
// for kStalledTurnMilliseconds also takes in the host's events (on the main
// thread) and tells the message queue of each frame period it has taken.
bool TurnMustStop(Engine& engine);

// The running instruction's arguments.
InstructionArgs CurrentInstructionArgs(const Engine& engine);

// The script file name and line of the running instruction (the query that
// numbered reports call).
std::optional<ScriptPosition> CurrentScriptPosition(const Engine& engine);
void InstallScriptPositionQuery(Engine& engine);

}  // namespace qv
