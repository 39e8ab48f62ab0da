// Popup menus on SDL: each open menu of the cascade is a borderless popup
// window of its own over the owner; the user's keys (wherever SDL delivers
// them) and clicks drive the cascade until an item is chosen or the menu is
// dismissed.
#pragma once

#include <cstdint>

#include "platform/menus.h"

struct SDL_Window;

namespace qv::platform {

// Shows the menu of `slot` of `table` at `client_point` of `owner` and
// waits: the chosen item's id, or 0 when nothing was chosen (or no menu
// could be shown).
uint32_t RunSdlPopup(const MenuTable& table, int slot, SDL_Window* owner, ScreenPoint client_point);

}  // namespace qv::platform
