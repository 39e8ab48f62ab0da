// The task commands: start or restart a task at a label, with parameters,
// run flags, a priority or a snapshot (95), end a task (96) and answer
// questions about a task (97).
#pragma once

#include "script/command_table.h"

namespace qv {

struct Engine;

// kNextInstruction, or kFailed after a report.
[[nodiscard]] int CmdTask(Engine& engine);
// kEndTurn when the running task ended itself, else kNextInstruction;
// kFailed after a report.
[[nodiscard]] int CmdEndTask(Engine& engine);
// Writes the answer to the first question given into the variable that
// keyword 1 names. kNextInstruction, or kFailed after a failure.
[[nodiscard]] int CmdTaskInfo(Engine& engine);

void InstallTaskCommands(CommandHandlerTable& handlers);

}  // namespace qv
