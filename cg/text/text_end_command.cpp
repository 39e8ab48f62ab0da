#include <cstddef>

#include "cg/text/text_commands.h"
#include "core/engine.h"
#include "script/command_args.h"
#include "script/command_slots.h"
#include "script/script_file.h"
#include "script/script_state.h"
#include "script/task_context.h"
#include "script/text_style.h"

namespace qv {

int CmdTextEnd(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandTextEnd) != 0) return kFailed;
  InterpreterState& interpreter = engine.script->interpreter;
  TaskContext* task = interpreter.current_task;
  if (task != nullptr) {
    // Where the message ended: the instruction and its source line (a save
    // made while the message shows keeps the first).
    const int32_t index = interpreter.current_instruction;
    const ScriptFile* script = task->script;
    const bool has_line = script != nullptr && index >= 0 && static_cast<size_t>(index) < script->lines.size();
    task->text_end_values = {index, has_line ? static_cast<int32_t>(script->lines[static_cast<size_t>(index)]) : 0};
    // The task's next turn starts by clearing the buffers; until then every
    // other task can still read the message.
    task->pending_text_end = true;
  }
  TextStyle& style = engine.script->text_style;
  style.reset = 1;
  // A class buffer already full (ends of messages never reset, a class text
  // written through its system variable) is left as it is rather than
  // written past its end.
  MarkMessageEnd(style);
  return kEndTurn;
}

}  // namespace qv
