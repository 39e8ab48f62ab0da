// Facts about the desktop that start-up reads.
#pragma once

namespace qv::platform {

struct DesktopInfo {
  int width = 0;
  int height = 0;
  int bits_per_pixel = 0;
  int refresh_rate = 0;  // Hz; 0 when unknown
};

class Display {
 public:
  virtual ~Display() = default;
  virtual DesktopInfo Desktop() = 0;
};

}  // namespace qv::platform
