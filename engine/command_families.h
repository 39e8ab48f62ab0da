// Every command family of the engine, installed into the handler table.
#pragma once

#include "script/command_table.h"

namespace qv {

// The handlers of every family the engine has: language (flow, tasks,
// declarations, mathematics, strings), saves, CG layers and windows. Slots
// of families not built yet keep the "not built" handler.
void InstallEveryCommandFamily(CommandHandlerTable& handlers);

}  // namespace qv
