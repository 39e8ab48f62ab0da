// The input commands: INPUT (49) switches the keyboard, joystick and mouse
// polling of the input step on and off.
#pragma once

#include "script/command_slots.h"
#include "script/command_table.h"

namespace qv {

int CmdInputSwitches(Engine& engine);

void InstallInputCommands(CommandHandlerTable& handlers);

}  // namespace qv
