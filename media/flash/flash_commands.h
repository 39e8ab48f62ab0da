// Commands 22 (show a Flash movie), 23 (close it) and 24 (its state).
#pragma once

#include "script/command_table.h"

namespace qv {

struct Engine;

int CmdFlashOpen(Engine& engine);
int CmdFlashClose(Engine& engine);
int CmdFlashQuery(Engine& engine);

void InstallFlashCommands(CommandHandlerTable& handlers);

}  // namespace qv
