// The Theora movie commands: OGV (73) plays a movie file into a CG, OGVSTOP
// (74) stops it, OGVINFO (75) reads the sound track's position and the
// other movie player's facts; command 76 takes its arguments and does
// nothing.
#pragma once

#include "script/command_table.h"

namespace qv {

struct Engine;

[[nodiscard]] int CmdOgvPlay(Engine& engine);
[[nodiscard]] int CmdOgvStop(Engine& engine);
[[nodiscard]] int CmdOgvQuery(Engine& engine);

// Puts the handlers of 73 to 76 into their slots.
void InstallTheoraCommands(CommandHandlerTable& handlers);

}  // namespace qv
