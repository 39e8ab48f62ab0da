/*
 * Shifts sizes, points and pointer events by the bar's height; x passes through unchanged. Sums
 * saturate at the int limits instead of overflowing.
 */
#include "platform/ui/menu_bar_frame.h"

#include <algorithm>
#include <limits>

namespace qv::platform {

namespace {

int AddClamped(int a, int b) {
  const int64_t sum = int64_t{a} + b;
  return static_cast<int>(std::clamp<int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A button outside 0 to 31 has no bit, as a wider shift would be undefined; its press holds no
// capture.
uint32_t ButtonBit(int button) { return button >= 0 && button < 32 ? uint32_t{1} << button : 0; }

}  // namespace

HostSize HostSizeForClient(const MenuBarFrame& frame, int client_width, int client_height) {
  return HostSize{client_width, AddClamped(client_height, frame.bar_height)};
}

HostSize ClientSizeOfHost(const MenuBarFrame& frame, int host_width, int host_height) {
  return HostSize{host_width, std::max(0, AddClamped(host_height, -frame.bar_height))};
}

ScreenPoint HostPointOfClient(const MenuBarFrame& frame, ScreenPoint client_point) {
  return ScreenPoint{client_point.x, AddClamped(client_point.y, frame.bar_height)};
}

PointerRoute RoutePointer(const MenuBarFrame& frame, PointerCapture& capture, PointerAction action, int button, int x,
                          int y) {
  const PointerRoute to_client{PointerPart::kClient, x, AddClamped(y, -frame.bar_height)};
  const uint32_t bit = ButtonBit(button);
  const bool over_bar = frame.bar_height > 0 && y < frame.bar_height;
  // With a 20-pixel bar, a left press at y 50 sets bit 1; a move to y 5 then still goes to the
  // client, as y -15. The release there clears the bit but is itself routed to the client.
  if (!over_bar || capture.client_buttons != 0) {
    if (action == PointerAction::kPress) capture.client_buttons |= bit;
    if (action == PointerAction::kRelease) capture.client_buttons &= ~bit;
    return to_client;
  }
  return PointerRoute{PointerPart::kBar, x, y};
}

}  // namespace qv::platform
