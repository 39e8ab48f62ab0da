// The task commands: start or restart a task at a label, with parameters,
// run flags, a priority or a snapshot (95), end a task (96) and answer
// questions about a task (97).
#pragma once

#include "script/command_table.h"

namespace qv {

struct Engine;

// 0, or -1 after a report.
int CmdTask(Engine& engine);
// -1 when the running task ended itself (its turn ends), else 0; -1 after a
// report.
int CmdEndTask(Engine& engine);
// Writes the answer to the first question given into the variable that
// keyword 1 names. 0, or -1 after a failure.
int CmdTaskInfo(Engine& engine);

void InstallTaskCommands(CommandHandlerTable& handlers);

}  // namespace qv
