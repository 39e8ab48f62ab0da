// The menu, cursor and tray commands: MENU (62) makes and changes menu
// items, MENUSHOW (63) shows a menu as a popup at the cursor, MENUDEL (64)
// removes items, MENUINFO (65) reads one property of an item, 66-68 only
// read their arguments, MOUSE (69) shows, hides, shapes and moves the
// cursor and TRAY (100) shows the tray icon with its popup menu.
#pragma once

#include "script/command_table.h"

namespace qv {

struct Engine;

[[nodiscard]] int CmdMenuItem(Engine& engine);
[[nodiscard]] int CmdMenuShow(Engine& engine);
[[nodiscard]] int CmdMenuDelete(Engine& engine);
[[nodiscard]] int CmdMenuQuery(Engine& engine);
[[nodiscard]] int CmdMouse(Engine& engine);
[[nodiscard]] int CmdTrayIcon(Engine& engine);

void InstallMenuCommands(CommandHandlerTable& handlers);

}  // namespace qv
