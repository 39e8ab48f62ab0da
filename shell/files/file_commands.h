// The file commands: FILE (20) saves a layer as an image file, preloads
// files into the memory file cache, makes folders, copies and deletes, and
// opens or runs a file with the desktop; FILEINFO (21) answers whether a
// folder, file, image or sound exists, a file's size and the program that
// opens it.
#pragma once

#include "script/command_table.h"

namespace qv {

struct Engine;

[[nodiscard]] int CmdFile(Engine& engine);
[[nodiscard]] int CmdFileInfo(Engine& engine);

void InstallFileCommands(CommandHandlerTable& handlers);

}  // namespace qv
