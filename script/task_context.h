// A script task's state: where it is in which script file, how long it
// waits, its two run flags, its IF, call and loop stacks and its
// parameters. It is the payload of a node of the task tree; the task tree's
// order is the scheduling order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace qv {

struct Engine;
struct ObjectNode;
struct ScriptFile;

// Each stack holds at most this many entries; the commands that push refuse
// to reach it.
inline constexpr int kMaxStackDepth = 64;
inline constexpr int kTaskParameterCount = 16;

// One open IF block.
struct BlockEntry {
  uint8_t loop_depth = 0;  // at the IF
  int32_t if_index = 0;
  int32_t end_index = 0;
};

// One open counted loop.
struct LoopEntry {
  uint8_t if_depth = 0;  // at the loop instruction
  int32_t start = 0;     // first body instruction
  int32_t end = 0;       // the loop-end instruction
  int64_t counter = 0;
  int64_t count = 0;     // -1: without end
};

// Values passed into one call level, or returned to it; numbered 1 to 16
// (slot 0 is never written).
struct CallValues {
  std::array<int64_t, kTaskParameterCount + 1> ints{};
  std::array<double, kTaskParameterCount + 1> reals{};
  std::array<std::string, kTaskParameterCount + 1> strings;
};

// The count of one group of call values and which of them were given.
struct CallValueFlags {
  uint8_t count = 0;
  std::array<uint8_t, kTaskParameterCount + 1> given{};
};

// One call level: the return point of the call made from it, the arguments
// passed into it and the values returned to it.
struct CallFrame {
  uint8_t if_depth = 0;
  uint8_t loop_depth = 0;
  int32_t return_index = 0;
  uint16_t script_file = 0;
  int32_t line = 0;
  CallValues arguments;
  CallValues returns;
  // Integer, real and string arguments, then integer, real and string
  // returns.
  std::array<CallValueFlags, 6> flags{};
};

struct TaskContext {
  // The pass in which the task last began a turn.
  uint64_t pass_stamp = 0;
  bool system_task = false;
  // Set by the message-text end command; the next turn resets the text
  // buffers first.
  bool pending_text_end = false;
  std::array<int32_t, 2> text_end_values{};
  // The task runs only while the two flags share a set bit.
  uint8_t run_flag1 = 1;
  uint8_t run_flag2 = 1;
  int32_t frames_to_wait = 0;
  uint32_t wake_time = 0;  // clock milliseconds; 0 none
  int32_t instruction_index = 0;
  // The current script file: its number and, once loaded, the file itself
  // (handlers, arguments, data and lines all hang off it).
  uint16_t script_file = 0;
  const ScriptFile* script = nullptr;

  // Stack entries are made the first time their depth is reached and kept.
  int8_t if_depth = 0;
  std::array<std::unique_ptr<BlockEntry>, kMaxStackDepth> if_stack;
  int8_t call_depth = 0;
  std::array<std::unique_ptr<CallFrame>, kMaxStackDepth> call_stack;
  int8_t loop_depth = 0;
  std::array<std::unique_ptr<LoopEntry>, kMaxStackDepth> loop_stack;

  // Task parameters 1 to 16 live at positions 0 to 15.
  std::array<int64_t, kTaskParameterCount> int_parameters{};
  std::array<double, kTaskParameterCount> real_parameters{};
  std::array<std::string, kTaskParameterCount> string_parameters;
};

// The entry at `depth` of one of the stacks; null when the depth lies
// outside the stack (depths come from script data and saves) or the entry
// was never made.
template <typename Entry>
Entry* StackEntryAt(const std::array<std::unique_ptr<Entry>, kMaxStackDepth>& stack, int depth) {
  return depth >= 0 && depth < kMaxStackDepth ? stack[static_cast<size_t>(depth)].get() : nullptr;
}

// Gives the node a fresh context with both run flags set and the first
// entry of each stack. A null node gives null; a failed allocation reports
// 100010 and gives null.
TaskContext* AttachTaskContext(Engine& engine, ObjectNode* node);

// The node's context; null when it has none.
TaskContext* TaskContextOf(const ObjectNode* node);

// Whether the two run flags let the task run.
constexpr bool TaskMayRun(const TaskContext& context) { return (context.run_flag1 & context.run_flag2) != 0; }

// Points the context at an instruction of a script file, loading the file
// first when needed. False (the context unchanged) when it cannot be loaded.
[[nodiscard]] bool EnterScriptFile(Engine& engine, TaskContext& context, uint16_t file, int32_t instruction);
// Loads the script file when it is not loaded yet, then EnterScriptFile. A
// damaged file has been reported by the loader; a missing one is reported
// here (the file's name). False when the task could not move.
[[nodiscard]] bool LoadAndEnterScriptFile(Engine& engine, TaskContext& context, uint16_t file, int32_t instruction);

}  // namespace qv
