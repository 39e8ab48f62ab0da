// A host window that carries a menu bar above the engine's client area, as
// a Windows menu bar sits in the frame: the host's drawable area is the
// bar's rows, then the client. The engine sees only the client (its size,
// its place on the screen, its pixels and the pointer over it); the bar's
// rows belong to the bar. Plain arithmetic, so that a back end's geometry
// is tested without a display.
#pragma once

#include <cstdint>

#include "platform/windows.h"

namespace qv::platform {

struct MenuBarFrame {
  int bar_height = 0;  // 0: no bar, the host is the client
};

struct HostSize {
  int width = 0;
  int height = 0;
  bool operator==(const HostSize&) const = default;
};

// The host size that gives the client this size.
HostSize HostSizeForClient(const MenuBarFrame& frame, int client_width, int client_height);
// The client size of a host of this size; a host lower than its bar (a
// window shrunk to its title) has a client of no height.
HostSize ClientSizeOfHost(const MenuBarFrame& frame, int host_width, int host_height);
// A client point in host coordinates.
ScreenPoint HostPointOfClient(const MenuBarFrame& frame, ScreenPoint client_point);

// Where a pointer event over the host goes.
enum class PointerPart : uint8_t { kBar, kClient };
enum class PointerAction : uint8_t { kMove, kPress, kRelease };

struct PointerRoute {
  PointerPart part = PointerPart::kClient;
  int x = 0;  // in the coordinates of `part`
  int y = 0;
};

// The buttons (bit n: button n) pressed over the client and still held: the
// client keeps the pointer while one is, as a window holds the mouse
// capture during a drag, so that a drag into the bar still reaches the
// engine (with a client y above 0) and the release is never lost.
struct PointerCapture {
  uint32_t client_buttons = 0;
};

// Routes a pointer event at host point (x, y); `button` (1 left, 2 middle,
// 3 right, ...) for a press or release. Follows the capture.
PointerRoute RoutePointer(const MenuBarFrame& frame, PointerCapture& capture, PointerAction action, int button, int x,
                          int y);

}  // namespace qv::platform
