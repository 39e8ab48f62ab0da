// The window commands: WINDOW (105) creates a sub-window and changes any
// window (title, place, size, stacking, switches, the layer group it shows,
// its shape, the drag layer, full screen); WINDOWHIDE (106) hides a
// sub-window; WINDOWINFO (107) reads one property of a window into a
// variable.
#pragma once

#include <cstdint>

#include "script/command_table.h"

namespace qv {

struct Engine;

// Keyword 0 of all three commands: the window index 0..3.
inline constexpr int kWindowIndexKeyword = 0;

[[nodiscard]] int CmdWindow(Engine& engine);
[[nodiscard]] int CmdWindowHide(Engine& engine);
[[nodiscard]] int CmdWindowInfo(Engine& engine);

// Puts the three handlers into their slots.
void InstallWindowCommands(CommandHandlerTable& handlers);

}  // namespace qv
