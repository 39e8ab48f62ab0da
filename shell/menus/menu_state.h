// The menus' part of the shell state: the menu tables built from the menu
// tree (the main window's menu bar, the "MENUSET" popup and the tray popup)
// and the full-screen menu strip.
#pragma once

#include <array>
#include <cstdint>

#include "platform/menus.h"

namespace qv {

enum MenuTableIndex : int { kMenuBarTable = 0, kMenuSetTable = 1, kTrayMenuTable = 2, kMenuTableCount = 3 };

// A table holds its top menu and at most this many more: the 127th
// sub-menu is refused.
inline constexpr int32_t kMenuSlotLimit = 127;

struct MenuState {
  // Slot 0 the top menu, 1..127 the sub-menus in the order they were made.
  std::array<platform::MenuTable, kMenuTableCount> tables;
  // The next slot while a table is filled (one for all three tables).
  int32_t submenu_counter = 0;
  // Whether the full-screen menu strip is shown.
  uint8_t strip_shown = 1;
};

}  // namespace qv
