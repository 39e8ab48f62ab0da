// The utility commands: the clipboard (CLIPCOPY 5, CLIPPASTE 6), the
// comma-separated files (CSVREAD 7, CSVCOUNT 8), message boxes and the input
// dialog (MSGBOX 10), registry values (REGREAD 78), the screen and timer
// options (SCREEN 93) and the script list (SCRIPTLIST 94).
#pragma once

#include "script/command_table.h"

namespace qv {

struct Engine;

[[nodiscard]] int CmdClipboardCopy(Engine& engine);
[[nodiscard]] int CmdClipboardPaste(Engine& engine);
[[nodiscard]] int CmdCsvRead(Engine& engine);
[[nodiscard]] int CmdCsvCount(Engine& engine);
[[nodiscard]] int CmdMessageBox(Engine& engine);
[[nodiscard]] int CmdRegRead(Engine& engine);
[[nodiscard]] int CmdScreen(Engine& engine);
[[nodiscard]] int CmdScriptList(Engine& engine);

void InstallUtilityCommands(CommandHandlerTable& handlers);

}  // namespace qv
