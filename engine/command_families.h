// Every command family of the engine, installed into the handler table.
#pragma once

#include "script/command_table.h"

namespace qv {

// The handlers of every command family: language (flow, tasks,
// declarations, mathematics, strings), saves, CG layers and text, windows,
// input, menus, the utility, file and system commands, sound, movies,
// Theora video, JPEG sequences and the Flash host. Slots without a command
// keep the handler of an unknown command (message 900050).
void InstallEveryCommandFamily(CommandHandlerTable& handlers);

}  // namespace qv
