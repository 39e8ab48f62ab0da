// The control-flow commands built so far: the jump to a label (42) and the
// wait (104). They work on the running task.
#pragma once

#include "script/command_table.h"

namespace qv {

struct Engine;

inline constexpr int kCommandJump = 42;
inline constexpr int kCommandIf = 44;
inline constexpr int kCommandLoop = 55;
inline constexpr int kCommandWait = 104;

// Moves the task to a label: its instruction, its file, and the IF and
// loop depths recorded with it. 0, or -1 after a report.
int CmdJump(Engine& engine);
// Holds the task for a number of frames (keyword 0) or milliseconds
// (keyword 1); -1 ends the task's turn when it waits, 0 when it does not.
int CmdWait(Engine& engine);

void InstallFlowCommands(CommandHandlerTable& handlers);

}  // namespace qv
