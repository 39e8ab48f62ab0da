// The notification-area (tray) icon: shown from a 16 x 16 layer or with
// the program's icon, with a tooltip and the tray popup menu.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

struct Engine;

// A tooltip holds at most this many bytes, a longer one is cut before the
// character that would not fit whole.
inline constexpr size_t kTrayTooltipLimit = 63;
inline constexpr int32_t kTrayIconSide = 16;

struct TrayIconState {
  uint8_t shown = 0;
  std::string tooltip;  // CP932
};

// Takes a shown icon away.
void RemoveTrayIcon(Engine& engine);

}  // namespace qv
