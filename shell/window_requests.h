// What the windows ask of the script: the window procedure records a
// maximise, minimise, close or caption double-click (window index + 1) and
// the last menu command; the script reads and clears them.
#pragma once

#include <cstdint>

namespace qv {

struct WindowRequestFlags {
  uint8_t maximise = 0;
  uint8_t minimise = 0;
  uint8_t close = 0;
  uint8_t caption_double_click = 0;
  int64_t menu_command = 0;
};

}  // namespace qv
