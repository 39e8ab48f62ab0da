// Facts about the desktop that start-up reads.
#pragma once

#include <optional>

namespace qv::platform {

struct DesktopInfo {
  int width = 0;
  int height = 0;
  int bits_per_pixel = 0;
  int refresh_rate = 0;  // Hz; 0 when unknown
};

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

class Display {
 public:
  virtual ~Display() = default;
  virtual DesktopInfo Desktop() = 0;
  // The mouse cursor in desktop coordinates; nullopt when there is none
  // (headless).
  virtual std::optional<ScreenPoint> CursorOnDesktop() { return std::nullopt; }
};

}  // namespace qv::platform
