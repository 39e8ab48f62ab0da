// The menus built from the menu tree: the main window's menu bar, the
// "MENUSET" popup (command 63) and the tray popup (command 100), the
// full-screen menu strip and the popup the frame step shows.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv {

struct Engine;
struct ObjectNode;

// Where a built bar goes: on the window, or in full screen on the strip;
// or on the window whatever the mode (while full screen is being left).
enum class MenuBarPlace : uint8_t { kByScreenMode, kWindow };

// Builds table 0 from the menu node at `path` (absolute) and puts it on
// `window`; an empty path takes the bar away. 0, or -1 after reporting a
// path that names no menu.
[[nodiscard]] int BuildMenuBar(Engine& engine, std::string_view path, int window,
                               MenuBarPlace place = MenuBarPlace::kByScreenMode);
// Fills the menu of the next slot of table `table` with the node's visible
// children: 0, or -1 when the table has no slot left.
[[nodiscard]] int FillMenu(Engine& engine, int table, const ObjectNode* node);
void DestroyMenuTable(Engine& engine, int table);
// The menu of slot 0 of the bar table on `window`, or on the menu strip in
// full screen; `attach` false takes it away.
void AttachMenuBar(Engine& engine, int window, bool attach, MenuBarPlace place = MenuBarPlace::kByScreenMode);
// Takes the menu bar off `host` (a window, or platform::kMenuStripHost).
void TakeMenuBarOff(Engine& engine, int host);
// Builds `table` as a popup: a top menu whose one item "MENUSET" opens the
// node's menu (slot 1).
void BuildPopupTable(Engine& engine, int table, const ObjectNode* node);

// Once a frame: the menu strip is shown while the cursor is in the top
// rows in full screen, and hidden otherwise.
void PeekFullscreenMenu(Engine& engine);
// Once a frame: shows the popup asked for and reports the chosen item as a
// menu command (0 when nothing was chosen).
void ShowPendingPopup(Engine& engine);

}  // namespace qv
