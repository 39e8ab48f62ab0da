// Commands 70 (the movie: file, place, volume, play or stop), 71 (close)
// and 72 (what the movie state holds, and the MPEG kind of a file).
#pragma once

#include "script/command_table.h"

namespace qv {

struct Engine;

int CmdMovie(Engine& engine);
int CmdMovieStop(Engine& engine);
int CmdMovieQuery(Engine& engine);

void InstallMovieCommands(CommandHandlerTable& handlers);

}  // namespace qv
